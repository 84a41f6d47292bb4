// The rows of the results table: one per hand of the shown player that has
// weight and normalizer (or, for chance reports, one per card), and their order.
import { cellCombos, handSortKey, handToGridCell, unpackHand } from './hands.js'
import { shownValue } from './shownValue.js'

// Row fields: hand (packed), index, weight, normalizer, equity, ev, eqr,
// strategy[a] and actionEv[a] (when `withStrategy`).
export function handRows({ hands, results, player, withStrategy }) {
  const weights = results.weights[player]
  const normalizer = results.normalizer[player]
  const handCount = weights.length
  const rows = []
  hands.forEach((hand, h) => {
    if (weights[h] === 0 || normalizer[h] === 0) return
    const empty = results.isEmpty !== 0
    const row = {
      hand,
      index: h,
      sortKey: handSortKey(hand),
      weight: weights[h],
      normalizer: normalizer[h],
      equity: empty ? NaN : shownValue(results.equity[player][h]),
      ev: empty ? NaN : shownValue(results.ev[player][h]),
      eqr: empty ? NaN : shownValue(results.eqr[player][h]),
      strategy: [],
      actionEv: [],
    }
    if (withStrategy) {
      for (let a = 0; a < results.numActions; a++) {
        row.strategy.push(results.strategy[a * handCount + h])
        row.actionEv.push(results.actionEv[a * handCount + h] ?? NaN)
      }
    }
    rows.push(row)
  })
  return rows
}

// Rows of the chance reports for one player: cards with status not 0; a card
// after which a player has no weight has no values.
export function chanceRows(reports, player) {
  const rows = []
  for (let card = 0; card < 52; card++) {
    const status = reports.status[card]
    if (status === 0) continue
    const value = (list) => (status === 2 ? shownValue(list[player][card]) : NaN)
    rows.push({
      card,
      sortKey: card,
      weight: reports.combos[player][card],
      equity: value(reports.equity),
      ev: value(reports.ev),
      eqr: value(reports.eqr),
      strategy: Array.from({ length: reports.numActions }, (_, a) => reports.strategy[card + 52 * a] ?? NaN),
    })
  }
  return rows
}

// The value of a row under a sort column: 'hand', a field name, or
// 'strategy-<a>' / 'actionEv-<a>'.
function columnValue(row, key) {
  const [field, action] = key.split('-')
  return action === undefined ? row[field] : row[field][Number(action)]
}

// Sorted copy: the hand column by the hand sort key, the others numerically
// with missing values last and ties by the hand sort key; descending
// reverses the order of the values, missing ones stay last.
export function sortRows(rows, { key, order }) {
  const sign = order === 'descending' ? -1 : 1
  return [...rows].sort((x, y) => {
    if (key === 'hand') return sign * (x.sortKey - y.sortKey)
    const a = columnValue(x, key)
    const b = columnValue(y, key)
    if (Number.isNaN(a) !== Number.isNaN(b)) return Number.isNaN(a) ? 1 : -1
    const byValue = Number.isNaN(a) ? 0 : a - b
    return sign * (byValue || x.sortKey - y.sortKey)
  })
}

export const DEFAULT_SORT = Object.freeze({ key: 'hand', order: 'descending' })
const RESTORABLE = ['hand', 'weight', 'normalizer', 'equity', 'ev', 'eqr']

// The sort of a table mode kept in session storage; only the first six
// columns are restored, since the action columns change with the spot.
export function readSortKey(storage, tableMode) {
  try {
    const stored = JSON.parse(storage.getItem(`sort-key-table-${tableMode}`))
    if (RESTORABLE.includes(stored?.key) && ['ascending', 'descending'].includes(stored.order)) return stored
  } catch {
    // an unreadable entry means the default
  }
  return { ...DEFAULT_SORT }
}

export function writeSortKey(storage, tableMode, sortKey) {
  storage.setItem(`sort-key-table-${tableMode}`, JSON.stringify(sortKey))
}

// The rows of one grid cell for the detail panel: the hovered cell's rows
// (at most `limit`), else the leading rows of the first row's cell; then the
// cell's combinations that have no row. With no rows at all: the ace pairs.
export function handClassRows(sortedRows, hover, limit) {
  const cellOf = (row) => {
    const [a, b] = unpackHand(row.hand)
    return handToGridCell(a, b)
  }
  let rows
  if (hover) {
    const hovered = new Set(hover.indices)
    rows = sortedRows.filter((row) => hovered.has(row.index)).slice(0, limit)
  } else {
    rows = []
    for (const row of sortedRows) {
      if (rows.length && !sameCell(cellOf(row), cellOf(rows[0]))) break
      rows.push(row)
    }
  }
  const cell = rows.length ? cellOf(rows[0]) : { row: 0, col: 0 }
  const present = new Set(rows.map((row) => row.hand))
  const missing = cellCombos(cell.row, cell.col).filter(([a, b]) => !present.has(a | (b << 8)) && !present.has(b | (a << 8)))
  return { cell, rows, missing }
}

const sameCell = (x, y) => x.row === y.row && x.col === y.col
