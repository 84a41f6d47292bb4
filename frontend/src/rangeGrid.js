// The 13x13 grid of hand classes as the range editor draws and paints it.
// Rows and columns count 1..13 from the ace; a cell's place in a slot's list
// of 169 percentages is 13 x (row - 1) + (col - 1).
import { RANKS } from './solver/board.js'

const RANKS_ACE_FIRST = [...RANKS].reverse().join('')
export const GRID_SIZE = 13
export const TOTAL_COMBOS = 1326

export const cellIndex = (row, col) => GRID_SIZE * (row - 1) + (col - 1)

// AKs above the diagonal, AA on it, AKo below it.
export function cellLabel(row, col) {
  const high = RANKS_ACE_FIRST[Math.min(row, col) - 1]
  const low = RANKS_ACE_FIRST[Math.max(row, col) - 1]
  if (row === col) return high + low
  return high + low + (row < col ? 's' : 'o')
}

// A cell shows its percentage only when it is partly in the range.
export const cellPercentText = (percent) => (percent > 0 && percent < 100 ? percent.toFixed(1) : '')

export const combosText = (combos) => `${combos.toFixed(1)} combos`
export const combosShareText = (combos) => `${((combos * 100) / TOTAL_COMBOS).toFixed(1)}%`

// The painting weight as typed: its digits only, clamped to 0..100; 100 when
// there are none ("33.7" keeps 337 and so becomes 100).
export function parseWeightField(text) {
  const digits = String(text).replace(/\D/g, '')
  if (digits === '') return 100
  return Math.round(Math.min(100, Math.max(0, Number(digits))))
}

// Painting with the mouse. A press on a cell that already holds the weight
// starts erasing, any other press starts painting; until the button is
// released every cell the mouse enters gets the same value.
export const PaintMode = Object.freeze({ None: 'none', Enabling: 'enabling', Disabling: 'disabling' })

export function pressCell(percent, weight) {
  return percent === weight
    ? { mode: PaintMode.Disabling, value: 0 }
    : { mode: PaintMode.Enabling, value: weight }
}

// The value a cell entered during a stroke gets, null outside a stroke.
export function paintValue(mode, weight) {
  if (mode === PaintMode.Enabling) return weight
  if (mode === PaintMode.Disabling) return 0
  return null
}
