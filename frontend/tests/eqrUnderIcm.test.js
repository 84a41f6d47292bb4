import { describe, expect, it } from 'vitest'
import { buildGridCells, cellText } from '../src/results/gridCells.js'
import { chanceRows, handRows } from '../src/results/tableRows.js'
import { rangeLine } from '../src/results/rangeGraph.js'
import { EQR_UNDER_ICM, eqrNote, withoutEqr } from '../src/results/eqrUnderIcm.js'

// A♠K♠ on the bubble river: 11.5 % equity, an EV of 20.95 converted from
// tournament equity, on a pot of 100. Its ratio reads 182.2 %.
const AKS = 51 | (47 << 8)
const EQR_BASE = 100
const results = () => ({
  isEmpty: 0,
  numActions: 0,
  weights: [[1], [1]],
  normalizer: [[1], [1]],
  equity: [[0.115], [0.885]],
  ev: [[20.95], [79.05]],
  eqr: [[20.95 / (EQR_BASE * 0.115)], [79.05 / (EQR_BASE * 0.885)]],
  eqrBase: [EQR_BASE, EQR_BASE],
  strategy: [],
})
const reports = () => ({
  numActions: 0,
  status: Array.from({ length: 52 }, (_, card) => (card === 0 ? 2 : 0)),
  combos: [[1], [1]],
  equity: [[0.115], [0.885]],
  ev: [[20.95], [79.05]],
  eqr: [[1.816], [0.893]],
  strategy: [],
})

// What each screen that shows EQR reads: the grid cell's text, the table's
// row, the chart's line and a chance card's row.
function shownEqr(record, chance) {
  const cell = buildGridCells({ hands: [AKS], results: record, player: 0, individual: false, actions: 0, board: [] }).find((c) => c.groups.length)
  const options = { content: 'eqr', strategy: 'none', isEmpty: 0, eqrBase: record.eqrBase[0], evDigitCount: 3 }
  return {
    grid: cellText(cell, options),
    table: handRows({ hands: [AKS], results: record, player: 0, withStrategy: false })[0].eqr,
    chart: rangeLine({ hands: [AKS], results: record, player: 0, content: 'eqr' }).at(-1).y,
    chance: chanceRows(chance, 0)[0].eqr,
  }
}

describe('EQR under ICM', () => {
  it('is shown for a chip spot', () => {
    expect(shownEqr(results(), reports())).toEqual({ grid: '182.2', table: results().eqr[0][0], chart: results().eqr[0][0], chance: 1.816 })
    expect(eqrNote({ usingICM: false })).toBe('')
  })

  it('is missing on every screen for an ICM spot, which says why', () => {
    expect(shownEqr(withoutEqr(results()), withoutEqr(reports()))).toEqual({ grid: '-', table: NaN, chart: null, chance: NaN })
    expect(eqrNote({ usingICM: true })).toBe(EQR_UNDER_ICM)
  })

  it('leaves every other value as it was, and no chance reports as none', () => {
    const { eqr, eqrBase, ...rest } = withoutEqr(results())
    const { eqr: _eqr, eqrBase: _base, ...before } = results()
    expect(rest).toEqual(before)
    expect([eqr, eqrBase]).toEqual([[[NaN], [NaN]], [NaN, NaN]])
    expect(withoutEqr(null)).toBeNull()
    expect(withoutEqr(reports())).not.toHaveProperty('eqrBase')
  })
})
