import { describe, expect, it } from 'vitest'
import {
  GRID_SIZE,
  PaintMode,
  cellIndex,
  cellLabel,
  cellPercentText,
  combosShareText,
  combosText,
  paintValue,
  parseWeightField,
  pressCell,
} from '../src/rangeGrid.js'

describe('the range grid', () => {
  it.each([
    { row: 1, col: 1, label: 'AA', index: 0 },
    { row: 1, col: 2, label: 'AKs', index: 1 },
    { row: 2, col: 1, label: 'AKo', index: 13 },
    { row: 12, col: 13, label: '32s', index: 155 },
    { row: 13, col: 12, label: '32o', index: 167 },
    { row: 13, col: 13, label: '22', index: 168 },
  ])('cell ($row, $col) is $label at $index', ({ row, col, label, index }) => {
    expect(cellLabel(row, col)).toBe(label)
    expect(cellIndex(row, col)).toBe(index)
  })

  it('names 169 different hand classes at 169 different places', () => {
    const cells = []
    for (let row = 1; row <= GRID_SIZE; row++) for (let col = 1; col <= GRID_SIZE; col++) cells.push([row, col])
    expect(new Set(cells.map(([row, col]) => cellLabel(row, col))).size).toBe(169)
    expect(cells.map(([row, col]) => cellIndex(row, col))).toEqual([...Array(169).keys()])
  })

  it.each([
    { percent: 0, shown: '' },
    { percent: 100, shown: '' },
    { percent: 50, shown: '50.0' },
    { percent: 33.333, shown: '33.3' },
    { percent: 0.04, shown: '0.0' },
  ])('a cell at $percent shows "$shown"', ({ percent, shown }) => {
    expect(cellPercentText(percent)).toBe(shown)
  })

  it.each([
    { combos: 0, count: '0.0 combos', share: '0.0%' },
    { combos: 6, count: '6.0 combos', share: '0.5%' },
    { combos: 1326, count: '1326.0 combos', share: '100.0%' },
    { combos: 12.25, count: '12.3 combos', share: '0.9%' },
  ])('$combos combinations read "$count" and "$share"', ({ combos, count, share }) => {
    expect(combosText(combos)).toBe(count)
    expect(combosShareText(combos)).toBe(share)
  })

  it.each([
    { typed: '100%', weight: 100, why: 'the default' },
    { typed: '50%', weight: 50, why: 'a percent' },
    { typed: '250%', weight: 100, why: 'clamped to 100' },
    { typed: 'abc', weight: 100, why: 'no digits' },
    { typed: '', weight: 100, why: 'nothing' },
    { typed: '33.7', weight: 100, why: 'digits only: 337' },
    { typed: '-5', weight: 5, why: 'the sign is no digit' },
    { typed: '007', weight: 7, why: 'leading zeros' },
    { typed: '0', weight: 0, why: 'zero' },
  ])('weight text "$typed" becomes $weight ($why)', ({ typed, weight }) => {
    expect(parseWeightField(typed)).toBe(weight)
  })
})

// Paints a stroke the way the grid reports it: a press on the first cell, then
// the mouse entering the others. Answers the cells' new values.
function stroke(cells, weight) {
  const first = pressCell(cells[0], weight)
  return [first.value, ...cells.slice(1).map(() => paintValue(first.mode, weight))]
}

describe('painting with the mouse', () => {
  it.each([
    { cells: [100, 0, 50, 100], weight: 100, after: [0, 0, 0, 0], why: 'from a cell at the weight: erase' },
    { cells: [0, 100, 50, 0], weight: 100, after: [100, 100, 100, 100], why: 'from an empty cell: paint' },
    { cells: [100, 100], weight: 50, after: [50, 50], why: 'from a cell at another weight: paint' },
    { cells: [50, 0], weight: 50, after: [0, 0], why: 'from a cell at a partial weight: erase' },
  ])('$why', ({ cells, weight, after }) => {
    expect(stroke(cells, weight)).toEqual(after)
  })

  it('paints nothing outside a stroke', () => {
    expect(paintValue(PaintMode.None, 100)).toBeNull()
  })
})
