import { describe, expect, it } from 'vitest'
import { actionColors } from '../src/results/actionColors.js'
import { actionsFromLabels } from '../src/results/spotNodes.js'

const colorsOf = (labels) => actionsFromLabels(labels).map((action) => action.color)

describe('action colours', () => {
  it.each([
    {
      why: 'one bet takes the first ramp colour',
      labels: ['Check:0', 'Bet:50'],
      expected: ['#02d951', '#f76565'],
    },
    {
      why: 'fold blue, call green; two bet-type actions: the first ramp colour, then the fourth',
      labels: ['Fold:0', 'Call:0', 'Raise:150', 'Allin:400'],
      expected: ['#38bef8', '#02d951', '#f76565', '#e466e8'],
    },
    {
      why: 'two bets and an all-in: ramp positions 0 and 3, the all-in violet rgb(139,92,246)',
      labels: ['Check:0', 'Bet:33', 'Bet:75', 'Allin:200'],
      expected: ['#02d951', '#f76565', '#e466e8', '#8b5cf6'],
    },
    {
      why: 'seven bet-type actions walk the ramp one colour each',
      labels: ['Check:0', 'Bet:10', 'Bet:20', 'Bet:30', 'Bet:40', 'Bet:50', 'Bet:60', 'Allin:70'],
      expected: ['#02d951', '#f76565', '#ef4444', '#f23838', '#e466e8', '#d946ef', '#a855f7', '#8b5cf6'],
    },
  ])('$why', ({ labels, expected }) => {
    expect(colorsOf(labels)).toEqual(expected)
  })

  it('interpolates each channel between neighbouring ramp colours and rounds', () => {
    // n = 5: the second bet sits at t = (2 - 1) / 4 x 6 = 1.5, halfway from
    // rgb(239,68,68) to rgb(242,56,56): 240.5 and 62 round to 241 and 62.
    const colors = actionColors(
      ['Check', 'Bet', 'Bet', 'Bet', 'Bet', 'AllIn'].map((name) => ({ name })),
      5,
    )
    expect(colors[2]).toBe('#f13e3e')
  })

  it('splits labels into name and amount, a fold with amount "0"', () => {
    const [fold, raise] = actionsFromLabels(['Fold:0', 'Raise:120'])
    expect(fold).toMatchObject({ index: 0, name: 'Fold', amount: '0', isSelected: false })
    expect(raise).toMatchObject({ index: 1, name: 'Raise', amount: '120' })
  })
})
