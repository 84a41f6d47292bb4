import { describe, expect, it } from 'vitest'
import {
  cardText,
  cellComboCount,
  cellCombos,
  cellLabel,
  comboIndex,
  handSortKey,
  handText,
  handToGridCell,
  liveCombos,
} from '../src/results/hands.js'

const allHands = []
for (let a = 0; a < 52; a++) for (let b = a + 1; b < 52; b++) allHands.push([a, b])
const pack = ([a, b]) => a | (b << 8)
const card = (text) => '23456789TJQKA'.indexOf(text[0]) * 4 + 'cdhs'.indexOf(text[1])

describe('grid cells of the 1326 hands', () => {
  const cells = new Map()
  for (const [a, b] of allHands) {
    const { row, col } = handToGridCell(a, b)
    const key = `${row},${col}`
    if (!cells.has(key)) cells.set(key, [])
    cells.get(key).push(comboIndex(a, b))
  }

  it('gives every one of the 169 cells exactly its 6, 4 or 12 combinations', () => {
    expect(cells.size).toBe(169)
    for (const [key, indices] of cells) {
      const [row, col] = key.split(',').map(Number)
      expect(indices.length, key).toBe(cellComboCount(row, col))
    }
  })

  it('numbers the combinations of each cell 0..n-1, each once', () => {
    for (const indices of cells.values()) {
      expect([...indices].sort((x, y) => x - y)).toEqual([...indices.keys()])
    }
  })

  it('puts pairs on the diagonal, suited hands above, offsuit below, aces first', () => {
    expect(handToGridCell(card('Ah'), card('As'))).toEqual({ row: 0, col: 0 })
    expect(handToGridCell(card('Ks'), card('As'))).toEqual({ row: 0, col: 1 })
    expect(handToGridCell(card('Kd'), card('As'))).toEqual({ row: 1, col: 0 })
    expect(handToGridCell(card('3c'), card('2d'))).toEqual({ row: 12, col: 11 })
    expect(cellLabel(0, 1)).toBe('AKs')
    expect(cellLabel(1, 0)).toBe('AKo')
    expect(cellLabel(12, 12)).toBe('22')
  })

  it('lists a cell’s combinations in index order: the six ace pairs', () => {
    const texts = cellCombos(0, 0).map(([a, b]) => handText(pack([a, b])))
    expect(texts).toEqual(['A♠A♥', 'A♠A♦', 'A♥A♦', 'A♠A♣', 'A♥A♣', 'A♦A♣'])
    expect(cellCombos(0, 1).length).toBe(4)
    expect(cellCombos(5, 2).length).toBe(12)
  })

  it('counts the live combinations of a cell against the board', () => {
    const board = ['As', 'Kd', '7h'].map(card)
    expect(liveCombos(0, 0, [])).toBe(6)
    expect(liveCombos(0, 0, board)).toBe(3)
    expect(liveCombos(0, 1, board)).toBe(2)
    expect(liveCombos(1, 0, board)).toBe(7)
  })
})

describe('the hand sort key', () => {
  it('is a different number for each of the 1326 hands', () => {
    expect(new Set(allHands.map((hand) => handSortKey(pack(hand)))).size).toBe(1326)
  })

  it('orders by high rank, pairs over non-pairs, suited over offsuit, then low rank', () => {
    const ordered = ['2c2d', '3d2c', '3c2c', '3c3d', '4h2d', '4h3d', 'AsKd', 'AsKs', 'AcAd', 'AhAs']
    const keys = ordered.map((hand) => handSortKey(pack([card(hand.slice(0, 2)), card(hand.slice(2))])))
    expect(keys).toEqual([...keys].sort((x, y) => x - y))
  })

  it('gives a single card its id', () => {
    expect(handSortKey(card('Kh') | (255 << 8))).toBe(card('Kh'))
    expect(handText(card('Kh') | (255 << 8))).toBe('K♥')
    expect(cardText(card('Td'))).toBe('T♦')
  })
})
