// Two-card hands as the results screens place and order them (cards as the
// board picker numbers them).
import { RANKS, SUIT_SYMBOLS, rankOf, suitOf } from '../solver/board.js'
import { cellLabel as gridCellLabel } from '../rangeGrid.js'

export const NO_CARD = 255

export const cardText = (card) => RANKS[rankOf(card)] + SUIT_SYMBOLS[suitOf(card)]

// A hand of game_private_cards: first card in the low byte, second in the high
// byte (NO_CARD there for a single card).
export const unpackHand = (hand) => [hand & 0xff, hand >> 8]

// A hand written higher card first ("A♠K♥").
export function handText(hand) {
  const [first, second] = unpackHand(hand)
  if (second === NO_CARD) return cardText(first)
  return cardText(Math.max(first, second)) + cardText(Math.min(first, second))
}

// The 13x13 cell of a hand (0-based, ace first): pairs on the diagonal, suited
// hands above it, offsuit hands below.
export function handToGridCell(c1, c2) {
  const a = Math.min(c1, c2)
  const b = Math.max(c1, c2)
  if (suitOf(a) === suitOf(b)) return { row: 12 - rankOf(b), col: 12 - rankOf(a) }
  return { row: 12 - rankOf(a), col: 12 - rankOf(b) }
}

// The place of a hand among its cell's combinations: 0..5 for pairs, 0..3
// suited, 0..11 offsuit.
export function comboIndex(c1, c2) {
  const a = Math.min(c1, c2)
  const b = Math.max(c1, c2)
  const sa = suitOf(a)
  const sb = suitOf(b)
  if (sa === sb) return 3 - sb
  if (rankOf(a) === rankOf(b)) return 6 - ((sa * (5 - sa)) / 2 + sb)
  return 11 - (sb < sa ? 3 * sb + sa - 1 : 3 * sb + sa)
}

export const cellComboCount = (row, col) => (row === col ? 6 : row < col ? 4 : 12)

// The hand's two cards of one cell, in combination-index order.
export function cellCombos(row, col) {
  const high = 12 - Math.min(row, col)
  const low = 12 - Math.max(row, col)
  const combos = []
  for (let s1 = 0; s1 < 4; s1++) {
    for (let s2 = 0; s2 < 4; s2++) {
      const a = low * 4 + s1
      const b = high * 4 + s2
      if (a >= b) continue
      const cell = handToGridCell(a, b)
      if (cell.row === row && cell.col === col) combos.push([a, b])
    }
  }
  return combos.sort((x, y) => comboIndex(...x) - comboIndex(...y))
}

// The cell label of the range grid, rows and columns counted here from 0.
export const cellLabel = (row, col) => gridCellLabel(row + 1, col + 1)

// Combinations of a cell that use no card of the board.
export function liveCombos(row, col, board) {
  return cellCombos(row, col).filter(([a, b]) => !board.includes(a) && !board.includes(b)).length
}

// Ascending = weaker first: by high rank, pairs above non-pairs, suited above
// offsuit, then the low rank and the suits.
export function handSortKey(hand) {
  const [first, second] = unpackHand(hand)
  if (second === NO_CARD) return first
  const h = Math.max(first, second)
  const l = Math.min(first, second)
  const pair = rankOf(h) === rankOf(l) ? 1 : 0
  const suited = suitOf(h) === suitOf(l) ? 1 : 0
  const [s1, s2] = pair ? [suitOf(l), suitOf(h)] : [suitOf(h), suitOf(l)]
  return ((((rankOf(h) * 2 + pair) * 2 + suited) * 16 + rankOf(l)) * 4 + s1) * 4 + s2
}
