// The 13x13 grid of one player's hands at a spot: per cell its groups (the
// whole cell, or one per combination), each summing weight, normalizer,
// equity and EV times normalizer and, while strategies are drawn, each
// action's strategy times normalizer; then the bars and texts drawn from them.
import { evDigits, formatGridEv, formatPercent } from './numberFormat.js'
import { cellComboCount, cellLabel, comboIndex, handToGridCell, liveCombos, unpackHand } from './hands.js'
import { shownValue } from './shownValue.js'

export const DEFAULT_BAR_COLOR = '#eab308'
const LOW_COLOR = 'rgb(239,68,68)'
const HIGH_COLOR = 'rgb(16,185,129)'
const MIDDLE_COLOR = 'black'

function emptyGroup(actions) {
  return { weight: 0, normalizer: 0, equity: 0, ev: 0, strategy: new Array(actions).fill(0) }
}

// `actions`: the number of strategy rows to sum (0 when none are drawn).
export function buildGridCells({ hands, results, player, individual, actions, board }) {
  const cells = Array.from({ length: 169 }, (_, i) => {
    const row = Math.floor(i / 13)
    const col = i % 13
    return {
      row,
      col,
      label: cellLabel(row, col),
      live: liveCombos(row, col, board),
      hands: [],
      groups: [],
    }
  })
  const weights = results.weights[player]
  const normalizer = results.normalizer[player]
  const handCount = weights.length
  hands.forEach((hand, h) => {
    if (weights[h] === 0 || normalizer[h] === 0) return
    const [a, b] = unpackHand(hand)
    const { row, col } = handToGridCell(a, b)
    const cell = cells[row * 13 + col]
    const slot = individual ? comboIndex(a, b) : 0
    if (!cell.groups.length) cell.groups = new Array(individual ? cellComboCount(row, col) : 1).fill(null)
    const group = (cell.groups[slot] ??= emptyGroup(actions))
    cell.hands.push(h)
    group.weight += weights[h]
    group.normalizer += normalizer[h]
    if (!results.isEmpty) {
      group.equity += results.equity[player][h] * normalizer[h]
      group.ev += results.ev[player][h] * normalizer[h]
    }
    for (let a = 0; a < actions; a++) group.strategy[a] += results.strategy[a * handCount + h] * normalizer[h]
  })
  return cells
}

// The sums of a cell's groups as one.
export function cellTotals(cell) {
  const total = emptyGroup(0)
  for (const group of cell.groups) {
    if (!group) continue
    total.weight += group.weight
    total.normalizer += group.normalizer
    total.equity += group.equity
    total.ev += group.ev
  }
  return total
}

// The value of summed hands for a content kind: equity, EV, or equity realisation.
// Not a number when the value is not finite.
export function groupValue(group, content, eqrBase) {
  if (content === 'eq') return shownValue(group.equity / group.normalizer)
  if (content === 'ev') return shownValue(group.ev / group.normalizer)
  return shownValue(group.ev / (eqrBase * group.equity))
}

// Red at or below the low bound, green from the high bound, black between.
export function valueColor(value, [low, middle, high]) {
  if (value <= low) return LOW_COLOR
  if (value > middle && value >= high) return HIGH_COLOR
  return MIDDLE_COLOR
}

export function valueBounds(content, pot) {
  if (content === 'eq') return [0, 0.5, 1]
  if (content === 'ev') return [0, pot / 2, pot]
  return [0, 1, 2]
}

// The strategy as segments {color, share (percent)}, last action first: solid
// blocks side by side paint far faster than a gradient with hard stops.
export function strategySegments(group, colors) {
  const segments = []
  for (let a = colors.length - 1; a >= 0; a--) {
    segments.push({ color: colors[a], share: (group.strategy[a] / group.normalizer) * 100 })
  }
  return segments
}

// Bar heights (0..1) of a cell's groups.
export function barHeights(cells, mode, individual) {
  const ratio = (cell, group) => (group ? group.weight / (individual ? 1 : cell.live || 1) : 0)
  if (mode === 'full') return cells.map((cell) => cell.groups.map((group) => (group ? 1 : 0)))
  const ratios = cells.map((cell) => cell.groups.map((group) => ratio(cell, group)))
  if (mode === 'absolute') return ratios
  const largest = Math.max(0, ...ratios.flat())
  return ratios.map((list) => list.map((r) => (largest > 0 ? r / largest : 0)))
}

// A cell's value text, or '' when none is shown.
export function cellText(cell, { content, strategy, isEmpty, eqrBase, evDigitCount }) {
  if (!cell.groups.length) return ''
  if (strategy === 'show' && content === 'default') return ''
  const total = cellTotals(cell)
  if (content === 'default') return formatPercent(total.weight / (cell.live || 1))
  if (isEmpty) return '-'
  const value = groupValue(total, content, eqrBase)
  if (content === 'ev') return formatGridEv(value, evDigitCount)
  return formatPercent(value)
}

// Decimals of the grid's EV texts, from the largest EV magnitude on it.
export function gridEvDigits(cells, isEmpty) {
  if (isEmpty) return 3
  let largest = 0
  for (const cell of cells) {
    if (!cell.groups.length) continue
    largest = Math.max(largest, Math.abs(groupValue(cellTotals(cell), 'ev', 1)) || 0)
  }
  return evDigits(largest)
}
