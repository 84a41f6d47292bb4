import { describe, expect, it } from 'vitest'
import {
  boardLengthWarning,
  cardId,
  cardName,
  PICKER_ROWS,
  RANKS,
  sameFlop,
  SUIT_LETTERS,
  toggleBoardCard,
} from '../src/solver/board.js'

const card = (name) => cardId(RANKS.indexOf(name[0]), SUIT_LETTERS.indexOf(name[1]))
const names = (board) => board.map(cardName).join(' ')
const clickAll = (clicks, board = []) => clicks.reduce((b, name) => toggleBoardCard(b, card(name)), board)

describe('cards', () => {
  it('numbers cards as rank x 4 + suit and names them back', () => {
    expect([card('2c'), card('2s'), card('Ah'), card('As')]).toEqual([0, 3, 50, 51])
    const all = Array.from({ length: 52 }, (_, id) => id)
    expect(all.map((id) => card(cardName(id)))).toEqual(all)
  })

  it('lays out the picker as spades to clubs from the top, aces to twos from the left', () => {
    expect(PICKER_ROWS.map((row) => cardName(row[0]) + ' ' + cardName(row[12]))).toEqual([
      'As 2s',
      'Ah 2h',
      'Ad 2d',
      'Ac 2c',
    ])
    expect(new Set(PICKER_ROWS.flat()).size).toBe(52)
  })
})

describe('toggleBoardCard', () => {
  it.each([
    { clicks: ['Kh', '2c', 'Ad'], board: 'Ad Kh 2c', why: 'the flop is sorted high to low once complete' },
    { clicks: ['Kh', '2c', 'Ad', '7s'], board: 'Ad Kh 2c 7s', why: 'the turn stays last' },
    { clicks: ['2c', '7s', 'Ad', 'Kh', '3d'], board: 'Ad 7s 2c Kh 3d', why: 'turn and river in the order chosen' },
    { clicks: ['2c', 'Kh'], board: 'Kh 2c', why: 'a partial flop is sorted too' },
    { clicks: ['Kh', '2c', 'Kh'], board: '2c', why: 'a board card clicked again leaves' },
    { clicks: ['Ad', 'Kh', '2c', '7s', 'Kh'], board: 'Ad 2c 7s', why: 'removing a flop card keeps the others in place' },
    { clicks: ['Ad', 'Kh', '2c', '7s', '3d', '9h'], board: 'Ad Kh 2c 7s 3d', why: 'a sixth card is refused' },
    { clicks: ['Ad', 'Kh', '2c', '7s', '3d', '3d', '9h'], board: 'Ad Kh 2c 7s 9h', why: 'room again after a removal' },
  ])('$why', ({ clicks, board }) => {
    expect(names(clickAll(clicks))).toBe(board)
  })

  it('never changes the board it was given', () => {
    const board = Object.freeze([card('Ad'), card('Kh')])
    expect(names(toggleBoardCard(board, card('2c')))).toBe('Ad Kh 2c')
    expect(names(toggleBoardCard(board, card('Ad')))).toBe('Kh')
  })
})

describe('boardLengthWarning', () => {
  it.each([
    { board: 'Ad Kh 2c', expected: 4, warning: ' The edited tree assumes a 4-card board. ' },
    { board: 'Ad Kh 2c 7s 3d', expected: 3, warning: ' The edited tree assumes a 3-card board. ' },
    { board: 'Ad Kh 2c 7s', expected: 4, warning: null },
    { board: 'Ad Kh 2c', expected: 0, warning: null },
    { board: 'Ad Kh', expected: 4, warning: null },
  ])('$board with lines for $expected cards', ({ board, expected, warning }) => {
    expect(boardLengthWarning(board.split(' ').map(card), expected)).toBe(warning)
  })
})

describe('sameFlop', () => {
  it.each([
    { flop: 'Ad Kh 2c', board: 'Ad Kh 2c 7s', same: true, why: 'the board goes on past the flop' },
    { flop: '2c Ad Kh', board: 'Ad Kh 2c', same: true, why: 'order does not matter' },
    { flop: 'Ad Kh 2c', board: 'Ad Kh 7s 2c', same: false, why: 'the fourth card is no flop card' },
    { flop: 'Ad Kh 2c', board: 'Ad Kh', same: false, why: 'no flop yet' },
  ])('$why', ({ flop, board, same }) => {
    expect(sameFlop(flop.split(' ').map(card), board.split(' ').map(card))).toBe(same)
  })
})
