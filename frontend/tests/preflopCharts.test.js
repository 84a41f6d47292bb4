import { describe, expect, it, vi } from 'vitest'
import {
  actionFrequency,
  actionRangeText,
  chartCells,
  hasAllins,
  hasRaisesAndAllins,
  hoverPercent,
  noHandReaches,
} from '../src/preflop/charts.js'
import { summaryBoxes } from '../src/preflop/summaryBoxes.js'
import { handName } from '../src/trainer/handName.js'
import { preflopSizing } from '../src/preflop/sizing.js'

const entry = (type, fields = {}) => ({ type, Allin: 0, Raise: 0, Call: 0, Fold: 100, Range: 1, ...fields })
const text = (...entries) => JSON.stringify(entries)

describe('handName keeps the order of the cards', () => {
  // card id = rank * 4 + suit; ranks 0..12 are 2..A, suits c d h s
  it.each([
    { cards: [51, 50], expected: 'AA', why: 'a pair has no suffix' },
    { cards: [51, 47], expected: 'AKs', why: 'same suit' },
    { cards: [50, 47], expected: 'AKo', why: 'different suits' },
    { cards: [47, 50], expected: 'KAo', why: 'the order given is kept' },
  ])('$why', ({ cards, expected }) => expect(handName(...cards)).toBe(expected))
})

describe('actionFrequency', () => {
  const chart = text(entry('AKs', { Raise: 60, Allin: 15, Call: 5, Fold: 20 }), { type: 'QQ', Raise: 40 })
  it.each([
    { hand: 'AKs', action: 'Raise', expected: 0.6 },
    { hand: 'AKs', action: 'Raise+Allin', expected: 0.75 },
    { hand: 'AKs', action: 'Fold', expected: 0.2 },
    { hand: 'QQ', action: 'Call', expected: 0, why: 'a missing field' },
    { hand: '72o', action: 'Raise', expected: 0, why: 'a hand not in the chart' },
  ])('$hand $action', ({ hand, action, expected }) =>
    expect(actionFrequency(chart, hand, action)).toBeCloseTo(expected, 12))

  it('answers 0 and says so for text that is not JSON', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    expect(actionFrequency('not json', 'AA', 'Raise')).toBe(0)
    expect(error.mock.calls[0][0]).toBe('Error parsing action frequency for AA:')
    error.mockRestore()
  })
})

describe('chart kinds', () => {
  it.each([
    { chart: text(entry('AA', { Allin: 100 }), entry('KK', { Raise: 50 })), allins: true, both: true },
    { chart: text(entry('AA', { Allin: 100 })), allins: true, both: false },
    { chart: text(entry('AA', { Raise: 100 })), allins: false, both: false },
    { chart: '{broken', allins: false, both: false },
  ])('$chart', ({ chart, allins, both }) => {
    expect(hasAllins(chart)).toBe(allins)
    expect(hasRaisesAndAllins(chart)).toBe(both)
  })
})

describe('preflopSizing', () => {
  it.each([
    { game: 'MTT', depth: 20, position: 'SB', expected: { open: 3, threeBet: 6, fourBet: 20, fiveBet: 20 } },
    { game: 'MTT', depth: 20, position: 'BB', expected: { open: 2, threeBet: 5.5, fourBet: 20, fiveBet: 20 } },
    { game: 'MTT', depth: 20, position: 'CO', expected: { open: 2, threeBet: 5, fourBet: 20, fiveBet: 20 } },
    { game: 'MTT', depth: 40, position: 'SB', expected: { open: 2.5, threeBet: 8, fourBet: 17, fiveBet: 40 } },
    { game: 'MTT', depth: 40, position: 'BTN', expected: { open: 2, threeBet: 7, fourBet: 17, fiveBet: 40 } },
    { game: 'MTT', depth: 40, position: 'BB', expected: { open: 2, threeBet: 8, fourBet: 17, fiveBet: 40 } },
    { game: 'Cash', depth: 50, position: 'UTG', expected: { open: 2.5, threeBet: 7.5, fourBet: 18, fiveBet: 50 } },
    { game: 'Cash', depth: 100, position: 'SB', expected: { open: 3, threeBet: 10, fourBet: 25, fiveBet: 100 } },
    { game: 'Cash', depth: 50, position: 'BTN', expected: { open: 2.5, threeBet: 7.5, fourBet: 18, fiveBet: 50 } },
    { game: 'Cash', depth: 100, position: 'UTG', expected: { open: 3, threeBet: 10, fourBet: 25, fiveBet: 100 } },
    { game: 'MTT', depth: 100, position: 'UTG', expected: { open: 3, threeBet: 10, fourBet: 25, fiveBet: 100 } },
  ])('$game $depth $position', ({ game, depth, position, expected }) =>
    expect(preflopSizing(game, depth, position)).toEqual(expected))
})

describe('chart cells and totals', () => {
  const { cells, totals } = chartCells([
    entry('AA', { Raise: 50, Allin: 25, Call: 12.34, Fold: 12.66, Range: 0.5 }),
    entry('AKs', { Raise: 100, Fold: 0 }),
    entry('AKo', { Range: 0 }),
  ])
  it('weighs each action by range and combinations', () => {
    expect(totals.weight).toBeCloseTo(0.5 * 6 + 4, 12)
    expect(totals.raise).toBeCloseTo(0.5 * 6 * 0.5 + 4, 12)
    expect(totals.allin).toBeCloseTo(0.75, 12)
  })
  it('rounds the shares to one decimal and stacks them', () => {
    expect(cells[0].rounded).toEqual({ allin: 25, raise: 50, call: 12.3, fold: 12.7, red: 75, green: 87.3 })
    expect(cells[0].barHeight).toBe(50)
  })
})

describe('a chart no hand reaches', () => {
  const cellsOf = (...entries) => chartCells(entries).cells
  it.each([
    { cells: cellsOf(entry('AA', { Range: 0 }), entry('KK', { Range: 0 })), expected: true, why: 'every range share is 0' },
    { cells: cellsOf({ type: 'AA', Fold: 100 }), expected: true, why: 'a missing range share counts as 0' },
    { cells: cellsOf(entry('AA', { Range: 0 }), entry('72o', { Range: 0.01 })), expected: false, why: 'one hand in range' },
    { cells: cellsOf(entry('AA', { Range: 0.5 })), expected: false, why: 'folding hands in range still reach it' },
    { cells: [], expected: false, why: 'no chart loaded yet' },
  ])('$why', ({ cells, expected }) => expect(noHandReaches(cells)).toBe(expected))
})

describe('the copied range text', () => {
  const cells = chartCells([
    entry('AA', { Raise: 99.6, Fold: 0.4 }),
    entry('KK', { Raise: 50, Fold: 50 }),
    entry('QQ', { Raise: 100, Fold: 0, Range: 0.12345 }),
    entry('72o'),
  ]).cells
  it('writes weights of 0.995 and more as the bare name, others with three decimals', () => {
    expect(actionRangeText(cells, 'raise')).toBe('AA,KK:0.5,QQ:0.123')
  })
  it('leaves out hands that never take the action', () => expect(actionRangeText(cells, 'call')).toBe(''))
})

it.each([
  [0.04, '0.0'],
  [-0.04, '0.0'],
  [12.34, '12.3'],
])('hover percent %s -> %s', (x, expected) => expect(hoverPercent(x)).toBe(expected))

describe('summary boxes', () => {
  const colors = { chartAllinColor: 'A', chartRaiseColor: 'R', chartCallColor: 'C', chartFoldColor: 'F' }
  const totals = { allin: 1, raise: 2, call: 3, fold: 4, weight: 10 }
  const shown = (labels, kinds) =>
    summaryBoxes(totals, labels, kinds, colors).map((b) => `${b.label} ${b.percent} ${b.color} ${b.copyLabel}`)
  it.each([
    { labels: ['Call', 'Fold'], kinds: {}, expected: ['Call 60.0% C Call', 'Fold 40.0% F Fold'], why: 'facing a jam' },
    {
      labels: ['Raise 10', 'Call', 'Fold'],
      kinds: { allins: true, both: true },
      expected: ['All-in 10.0% A All-in', 'Raise 10 20.0% R Raise', 'Call 30.0% C Call', 'Fold 40.0% F Fold'],
      why: 'raises and all-ins',
    },
    {
      labels: ['Raise 10', 'Call', 'Fold'],
      kinds: {},
      expected: ['Raise 10 30.0% R Raise', 'Call 30.0% C Call', 'Fold 40.0% F Fold'],
      why: 'three labels',
    },
    { labels: ['All-in', 'Fold'], kinds: { allins: true }, expected: ['All-in 30.0% A All-in', 'Fold 40.0% F Fold'], why: 'two labels' },
  ])('$why', ({ labels, kinds, expected }) => expect(shown(labels, kinds)).toEqual(expected))
})
