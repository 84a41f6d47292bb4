// Number texts of the results screens. A value that rounds to zero at the
// shown precision is written as an unsigned zero, never "-0.0".

export function formatFixed(value, digits) {
  if (Number.isNaN(value)) return '-'
  if (value === Infinity) return '∞'
  if (value === -Infinity) return '-∞'
  if (Math.abs(value) < 0.5 * 10 ** -digits) return (0).toFixed(digits)
  return value.toFixed(digits)
}

export const formatPercent = (value) => formatFixed(value * 100, 1)

// Three decimals below 10 in magnitude, two below 100, else one.
export function formatValue(value) {
  const magnitude = Math.abs(value)
  return formatFixed(value, magnitude < 10 ? 3 : magnitude < 100 ? 2 : 1)
}

// Decimals for EVs whose largest magnitude is `largest`: the thresholds are
// where a value would round up into the next band.
export function evDigits(largest) {
  if (!(largest >= 9.9995)) return 3
  return largest < 99.995 ? 2 : 1
}

// A grid cell's EV: no decimals from 999.95 on, where they no longer fit.
export const formatGridEv = (value, digits) => formatFixed(value, Math.abs(value) >= 999.95 ? 0 : digits)

// [whole part, "." and decimals] of a number text, for drawing the decimals smaller.
export function splitDecimals(text) {
  const point = text.indexOf('.')
  return point < 0 ? [text, ''] : [text.slice(0, point), text.slice(point)]
}
