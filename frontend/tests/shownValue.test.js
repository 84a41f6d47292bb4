import { describe, expect, it } from 'vitest'
import { buildGridCells, cellText, groupValue, valueBounds, valueColor } from '../src/results/gridCells.js'
import { handRows } from '../src/results/tableRows.js'
import { rangeLine } from '../src/results/rangeGraph.js'

// One hand, AhAs, with no equity: its equity realisation (EV over equity) has
// no finite value, whichever the sign of its EV.
const AA = 50 | (51 << 8)
const EQR_BASE = 100
const withoutEquity = (ev) => ({
  isEmpty: 0,
  numActions: 0,
  weights: [[1], [1]],
  normalizer: [[1], [1]],
  equity: [[0], [0]],
  ev: [[ev], [ev]],
  eqr: [[ev / (EQR_BASE * 0)], [0]],
  eqrBase: [EQR_BASE, EQR_BASE],
  strategy: [],
})

describe('a value that is not finite', () => {
  it.each([
    { ev: 5, why: 'a positive EV over no equity' },
    { ev: -5, why: 'a negative EV over no equity' },
    { ev: 0, why: 'no EV over no equity' },
  ])('is missing in the grid cell, the table and the chart: $why', ({ ev }) => {
    const results = withoutEquity(ev)
    const [cell] = buildGridCells({ hands: [AA], results, player: 0, individual: false, actions: 0, board: [] })
    const options = { content: 'eqr', strategy: 'none', isEmpty: 0, eqrBase: EQR_BASE, evDigitCount: 3 }
    expect(cellText(cell, options)).toBe('-')
    expect(valueColor(groupValue(cell.groups[0], 'eqr', EQR_BASE), valueBounds('eqr', 100))).toBe('black')

    expect(handRows({ hands: [AA], results, player: 0, withStrategy: false })[0].eqr).toBeNaN()
    expect(rangeLine({ hands: [AA], results, player: 0, content: 'eqr' }).every((point) => point.y === null)).toBe(true)
  })
})
