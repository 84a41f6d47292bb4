import { describe, expect, it } from 'vitest'
import {
  barHeights,
  buildGridCells,
  cellText,
  gridEvDigits,
  strategySegments,
  valueBounds,
  valueColor,
} from '../src/results/gridCells.js'
import { cellComboCount } from '../src/results/hands.js'

const card = (text) => '23456789TJQKA'.indexOf(text[0]) * 4 + 'cdhs'.indexOf(text[1])
const allHands = []
for (let a = 0; a < 52; a++) for (let b = a + 1; b < 52; b++) allHands.push(a | (b << 8))
const BOARD = ['As', 'Kd', '7h'].map(card)
const touchesBoard = (hand) => BOARD.includes(hand & 0xff) || BOARD.includes(hand >> 8)

// Every hand off the board with weight 1; OOP's EV is `ev` for every hand.
function fullRange({ ev = 2, isEmpty = 0 } = {}) {
  const weights = allHands.map((hand) => (touchesBoard(hand) ? 0 : 1))
  const list = (value) => weights.map((w) => w * value)
  return {
    isEmpty,
    numActions: 2,
    weights: [weights, weights],
    normalizer: [weights, weights],
    equity: isEmpty ? [] : [list(0.5), list(0.5)],
    ev: isEmpty ? [] : [list(ev), list(ev)],
    eqrBase: [100, 100],
    strategy: [...list(0.25), ...list(0.75)],
  }
}

describe('the results grid of a player', () => {
  it('sums each cell’s live combinations, once per cell or once per combination', () => {
    const results = fullRange()
    const grouped = buildGridCells({ hands: allHands, results, player: 0, individual: false, actions: 2, board: BOARD })
    for (const cell of grouped) {
      if (cell.live === 0) expect(cell.groups).toEqual([])
      else expect(cell.groups[0].weight, cell.label).toBe(cell.live)
    }
    const individual = buildGridCells({ hands: allHands, results, player: 0, individual: true, actions: 0, board: [] })
    const aks = individual[1]
    expect(aks.label).toBe('AKs')
    expect(aks.groups.length).toBe(cellComboCount(0, 1))
    expect(aks.groups.map((group) => group?.weight ?? 0)).toEqual([0, 1, 0, 1])
    expect(individual[0].groups.length).toBe(6)
  })

  it('draws absolute bars as weight over live combinations, normalized against the largest', () => {
    const results = fullRange()
    results.weights[0] = results.weights[0].map((w, h) => ((allHands[h] >> 8) >> 2 === 12 ? w / 2 : w))
    const cells = buildGridCells({ hands: allHands, results, player: 0, individual: false, actions: 0, board: BOARD })
    const absolute = barHeights(cells, 'absolute', false)
    expect(absolute[0][0]).toBeCloseTo(0.5)
    expect(absolute[14][0]).toBeCloseTo(1)
    expect(barHeights(cells, 'normalized', false)[0][0]).toBeCloseTo(0.5)
    expect(barHeights(cells, 'full', false)[0][0]).toBe(1)
  })

  it('paints a strategy from the last action to the first by share', () => {
    const group = { normalizer: 2, strategy: [0.5, 1.5] }
    expect(strategySegments(group, ['#111111', '#222222'])).toEqual([
      { color: '#222222', share: 75 },
      { color: '#111111', share: 25 },
    ])
  })

  it.each([
    { content: 'eq', value: 0, expected: 'rgb(239,68,68)' },
    { content: 'eq', value: 0.7, expected: 'black' },
    { content: 'eq', value: 1, expected: 'rgb(16,185,129)' },
    { content: 'ev', value: 60, pot: 60, expected: 'rgb(16,185,129)' },
    { content: 'ev', value: 30, pot: 60, expected: 'black' },
    { content: 'eqr', value: -0.2, expected: 'rgb(239,68,68)' },
    { content: 'eqr', value: 2, expected: 'rgb(16,185,129)' },
  ])('colours $content $value by its bounds', ({ content, value, pot = 100, expected }) => {
    expect(valueColor(value, valueBounds(content, pot))).toBe(expected)
  })

  it('writes cell texts by content, "-" for empty results, no EV decimals from 999.95', () => {
    const options = (content, results) => ({
      content,
      strategy: 'none',
      isEmpty: results.isEmpty,
      eqrBase: 100,
      evDigitCount: 3,
    })
    let results = fullRange({ ev: 1234.5 })
    let cells = buildGridCells({ hands: allHands, results, player: 0, individual: false, actions: 0, board: BOARD })
    expect(cellText(cells[14], options('ev', results))).toBe('1235')
    expect(cellText(cells[14], options('eq', results))).toBe('50.0')
    expect(cellText(cells[14], options('eqr', results))).toBe('2469.0')
    expect(cellText(cells[14], options('default', results))).toBe('100.0')
    expect(cellText(cells[14], { ...options('default', results), strategy: 'show' })).toBe('')
    expect(gridEvDigits(cells, 0)).toBe(1)
    results = fullRange({ isEmpty: 1 })
    cells = buildGridCells({ hands: allHands, results, player: 0, individual: false, actions: 0, board: BOARD })
    expect(cellText(cells[14], options('eq', results))).toBe('-')
    expect(gridEvDigits(cells, 1)).toBe(3)
  })
})
