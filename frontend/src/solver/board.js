// Cards as the native side numbers them (rank x 4 + suit, ranks 2..A as 0..12,
// suits clubs, diamonds, hearts, spades as 0..3) and the board picker's rules.

export const RANKS = '23456789TJQKA'
export const SUIT_LETTERS = 'cdhs'
export const SUIT_SYMBOLS = ['♣', '♦', '♥', '♠']
export const MAX_BOARD = 5
const FLOP = 3

export const rankOf = (card) => Math.floor(card / 4)
export const suitOf = (card) => card % 4
export const cardId = (rank, suit) => rank * 4 + suit
export const cardName = (card) => RANKS[rankOf(card)] + SUIT_LETTERS[suitOf(card)]

// The picker's grid: spades, hearts, diamonds, clubs from the top, aces first.
export const PICKER_ROWS = [3, 2, 1, 0].map((suit) =>
  Array.from({ length: RANKS.length }, (_, i) => cardId(RANKS.length - 1 - i, suit)),
)

// A click on a card: a board card leaves; another joins while there is room.
// The flop is kept high to low; turn and river stay where they were chosen.
export function toggleBoardCard(board, card) {
  if (board.includes(card)) return board.filter((c) => c !== card)
  if (board.length >= MAX_BOARD) return board
  const next = [...board, card]
  return next.length <= FLOP ? next.sort((a, b) => b - a) : next
}

// The picker's notice when the tree's edited lines were made for another street.
export function boardLengthWarning(board, expectedBoardLength) {
  const expected = Number(expectedBoardLength)
  if (board.length < FLOP || !expected || expected === board.length) return null
  return ` The edited tree assumes a ${expected}-card board. `
}

// Whether bunching tables made for `flop` serve a game on `board`: the same
// three cards, in any order.
export function sameFlop(flop, board) {
  if (flop.length !== FLOP || board.length < FLOP) return false
  const sorted = (cards) => [...cards].sort((a, b) => a - b).join()
  return sorted(flop) === sorted(board.slice(0, FLOP))
}
