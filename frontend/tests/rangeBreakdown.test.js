import { describe, expect, it } from 'vitest'
import { buildRangeBreakdown } from '../src/trainer/rangeBreakdown.js'
import { tenthsSummingTo1000, wholePercents } from '../src/trainer/roundedShares.js'

const card = (text) => '23456789TJQKA'.indexOf(text[0]) * 4 + 'cdhs'.indexOf(text[1])
// The smaller card in the low byte, as the trainer commands pack them.
const packed = (text) => {
  const [a, b] = text.split(' ').map(card)
  return Math.min(a, b) + 256 * Math.max(a, b)
}

const BOARD = ['Ah', 'Kd', '7c'].map(card)
const CARDS = [
  ['As Ad', 'Ks Qs', 'Qs Js', 'As Ac', '7s 7d'].map(packed),
  ['Ks Kh', 'Qh Jh'].map(packed),
]
// Hero (player 0) at a decision between Check and Bet 10; the pocket sevens
// are out of the range.
const RESULTS = {
  currentPlayer: 'oop',
  numActions: 2,
  weights: [
    [1, 1, 0.5, 1, 0],
    [1, 1],
  ],
  normalizer: [
    [1, 0.5, 0.5, 1, 1],
    [1, 3],
  ],
  // action-major: Check for the five hands, then Bet 10
  strategy: [0, 1, 0.5, 1, 0.3, 1, 0, 0.5, 0, 0.7],
}

describe('buildRangeBreakdown', () => {
  it('gives each category\'s share, the hero\'s strategy in it, then the hero hand by hand', () => {
    const { hero, villain } = buildRangeBreakdown(BOARD, CARDS, RESULTS, 0, ['Check', 'Bet 10'])
    expect(hero).toBe(
      [
        'Set: 66.7% [Check 50.0%, Bet 10 50.0%]',
        'Other Pair: 16.7% [Check 100.0%, Bet 10 0.0%]',
        'Draws: 16.7% [Check 50.0%, Bet 10 50.0%]',
        '',
        'Per-hand strategy:',
        'AA: Check 50.0%, Bet 10 50.0%',
        'KQs: Check 100.0%, Bet 10 0.0%',
        'QJs: Check 50.0%, Bet 10 50.0%',
      ].join('\n'),
    )
    expect(villain).toBe('Set: 25.0%\nDraws: 75.0%')
  })

  it('leaves the strategy out where the node has no actions, and seats swap with the hero index', () => {
    const { hero, villain } = buildRangeBreakdown(BOARD, CARDS, { ...RESULTS, numActions: 0, strategy: [] }, 1, [])
    expect(hero).toBe('Set: 25.0%\nDraws: 75.0%')
    expect(villain).toBe('Set: 66.7%\nOther Pair: 16.7%\nDraws: 16.7%')
  })

  it('is empty for a player without weight', () => {
    const results = { ...RESULTS, weights: [[0, 0, 0, 0, 0], [0, 0]] }
    expect(buildRangeBreakdown(BOARD, CARDS, results, 0, ['Check', 'Bet 10'])).toEqual({ hero: '', villain: '' })
  })
})

describe('rounded shares', () => {
  it.each([
    { percents: [33.33, 33.33, 33.33], tenths: [334, 333, 333], why: 'the shortfall goes to the first smallest' },
    { percents: [66.66, 33.33], tenths: [667, 333], why: 'already 1000' },
    { percents: [33.36, 33.36, 33.36], tenths: [332, 334, 334], why: 'an excess comes off the first largest' },
    { percents: [100.04, 0.04], tenths: [1000, 0], why: 'excess corrected' },
    { percents: [0, 0], tenths: [0, 0], why: 'nothing to share' },
  ])('$percents: $why', ({ percents, tenths }) => {
    expect(tenthsSummingTo1000(percents)).toEqual(tenths)
  })

  it('whole percents of a tooltip add up to 100, the largest corrected', () => {
    expect(wholePercents([1 / 3, 1 / 3, 1 / 3])).toEqual([34, 33, 33])
    expect(wholePercents([0.125, 0.125, 0.75])).toEqual([13, 13, 74])
    expect(wholePercents([0.5, 0.5])).toEqual([50, 50])
  })
})
