import { describe, expect, it } from 'vitest'
import { chanceRows, handClassRows, handRows, readSortKey, sortRows } from '../src/results/tableRows.js'
import { rangeLine, STEPS } from '../src/results/rangeGraph.js'
import { handSortKey, handText } from '../src/results/hands.js'

const card = (text) => '23456789TJQKA'.indexOf(text[0]) * 4 + 'cdhs'.indexOf(text[1])
const hand = (text) => card(text.slice(2)) | (card(text.slice(0, 2)) << 8)
const HANDS = ['AhAs', 'KhKs', 'Qh2c', '7c2d'].map(hand)

function results({ equity = [0.9, 0.6, 0.6, 0.1], eqr = [1.2, null, 0.8, 0.4] } = {}) {
  return {
    isEmpty: 0,
    numActions: 2,
    weights: [[1, 1, 0.5, 0], [1, 1, 1, 1]],
    normalizer: [[1, 3, 2, 1], [1, 1, 1, 1]],
    equity: [equity, equity],
    ev: [[9, 6, 6, 1], [1, 1, 1, 1]],
    eqr: [eqr, eqr],
    strategy: [0.1, 0.2, 0.3, 0.4, 0.9, 0.8, 0.7, 0.6],
    actionEv: [1, 2, 3, 4, 5, 6, 7, 8],
  }
}

describe('table rows', () => {
  const rows = handRows({ hands: HANDS, results: results(), player: 0, withStrategy: true })

  it('keeps the hands with weight and normalizer, with missing EQR as not a number', () => {
    expect(rows.map((row) => row.hand)).toEqual(HANDS.slice(0, 3))
    expect(rows[1]).toMatchObject({ weight: 1, normalizer: 3, equity: 0.6, strategy: [0.2, 0.8], actionEv: [2, 6] })
    expect(rows[1].eqr).toBeNaN()
  })

  it.each([
    { sort: { key: 'hand', order: 'descending' }, expected: ['AhAs', 'KhKs', 'Qh2c'] },
    { sort: { key: 'hand', order: 'ascending' }, expected: ['Qh2c', 'KhKs', 'AhAs'] },
    { sort: { key: 'equity', order: 'ascending' }, expected: ['Qh2c', 'KhKs', 'AhAs'], why: 'ties by the hand' },
    { sort: { key: 'equity', order: 'descending' }, expected: ['AhAs', 'KhKs', 'Qh2c'] },
    { sort: { key: 'eqr', order: 'ascending' }, expected: ['Qh2c', 'AhAs', 'KhKs'], why: 'missing last' },
    { sort: { key: 'eqr', order: 'descending' }, expected: ['AhAs', 'Qh2c', 'KhKs'], why: 'still last' },
    { sort: { key: 'strategy-1', order: 'ascending' }, expected: ['Qh2c', 'KhKs', 'AhAs'] },
  ])('sorts by $sort.key $sort.order', ({ sort, expected }) => {
    expect(sortRows(rows, sort).map((row) => row.hand)).toEqual(expected.map(hand))
  })

  it('restores a kept sort only for the first six columns', () => {
    const storage = (value) => ({ getItem: () => value })
    expect(readSortKey(storage(JSON.stringify({ key: 'eqr', order: 'ascending' })), 'basics')).toEqual({
      key: 'eqr',
      order: 'ascending',
    })
    expect(readSortKey(storage(JSON.stringify({ key: 'strategy-0', order: 'ascending' })), 'basics').key).toBe('hand')
    expect(readSortKey(storage(null), 'basics')).toEqual({ key: 'hand', order: 'descending' })
  })

  it('shapes chance reports into a row per dealable card, without values where a player has no weight', () => {
    const zeros = () => new Array(52).fill(0)
    const reports = {
      numActions: 2,
      status: zeros(),
      combos: [zeros(), zeros()],
      equity: [zeros(), zeros()],
      ev: [zeros(), zeros()],
      eqr: [zeros(), zeros()],
      strategy: new Array(104).fill(0),
    }
    reports.status[5] = 2
    reports.status[9] = 1
    reports.equity[1][5] = 0.4
    reports.eqr[1][5] = null
    reports.strategy[5 + 52] = 0.3
    const chance = chanceRows(reports, 1)
    expect(chance.map((row) => row.card)).toEqual([5, 9])
    expect(chance[0]).toMatchObject({ equity: 0.4, strategy: [0, 0.3] })
    expect(chance[0].eqr).toBeNaN()
    expect(chance[1].equity).toBeNaN()
  })
})

describe('the range line', () => {
  it('shares the steps out by normalizer, highest value first, and closes at x = 1', () => {
    const points = rangeLine({ hands: HANDS, results: results(), player: 0, content: 'eq' })
    expect(points.length).toBe(STEPS + 1)
    const byHand = new Map()
    for (const point of points.slice(0, -1)) byHand.set(point.hand, (byHand.get(point.hand) ?? 0) + 1)
    // normalizers 1, 3 and 2 of 6: AA, then KK before Q2 at equal equity (the stronger hand first)
    expect([...byHand.keys()]).toEqual([hand('AhAs'), hand('KhKs'), hand('Qh2c')])
    expect([...byHand.values()]).toEqual([1667, 5000, 3333])
    expect(points.at(-1)).toEqual({ x: 1, y: 0.6, hand: hand('Qh2c') })
    expect(handSortKey(hand('KhKs'))).toBeGreaterThan(handSortKey(hand('Qh2c')))
  })

  it('puts hands without a value last, as gaps', () => {
    const points = rangeLine({ hands: HANDS, results: results(), player: 0, content: 'eqr' })
    expect(points.at(-1)).toMatchObject({ y: null, hand: hand('KhKs') })
    expect(points[0]).toMatchObject({ y: 1.2 })
  })
})

describe('the hand class panel', () => {
  const rows = sortRows(handRows({ hands: HANDS, results: results(), player: 0, withStrategy: false }), {
    key: 'hand',
    order: 'descending',
  })

  it('shows the first row’s cell with its missing combinations as empty tiles', () => {
    const panel = handClassRows(rows, null, 40)
    expect(panel.cell).toEqual({ row: 0, col: 0 })
    expect(panel.rows.map((row) => row.hand)).toEqual([hand('AhAs')])
    expect(panel.missing.length).toBe(5)
  })

  it('shows the hovered cell’s rows', () => {
    const panel = handClassRows(rows, { name: 'KK', indices: [1] }, 40)
    expect(panel.cell).toEqual({ row: 1, col: 1 })
    expect(panel.rows.map((row) => row.index)).toEqual([1])
  })

  it('shows the six empty ace pairs when nothing has weight', () => {
    const panel = handClassRows([], null, 40)
    expect(panel.rows).toEqual([])
    expect(panel.missing.map(([a, b]) => handText(a | (b << 8)))).toEqual([
      'A♠A♥',
      'A♠A♦',
      'A♥A♦',
      'A♠A♣',
      'A♥A♣',
      'A♦A♣',
    ])
  })
})
