// The coloured bands of one chart cell, from the left, in percent of its
// width. `mode` is "jam" (the range faces an all-in), "both" (the chart has
// raises and all-ins) or "plain".
export function cellBands(cell, mode, colors) {
  const { chartAllinColor, chartRaiseColor, chartCallColor, chartFoldColor } = colors
  const r = cell.rounded
  if (mode === 'jam') {
    return [
      { color: chartCallColor, from: 0, to: r.green },
      { color: chartFoldColor, from: r.green, to: 100 },
    ]
  }
  if (mode === 'both') {
    const a = r.allin
    const ar = a + r.raise
    const arc = ar + r.call
    return [
      { color: chartAllinColor, from: 0, to: a },
      { color: chartRaiseColor, from: a, to: ar },
      { color: chartCallColor, from: ar, to: arc },
      { color: chartFoldColor, from: arc, to: 100 },
    ]
  }
  return [
    { color: cell.allin > 0 ? chartAllinColor : chartRaiseColor, from: 0, to: r.red },
    { color: chartCallColor, from: r.red, to: r.green },
    { color: chartFoldColor, from: r.green, to: 100 },
  ]
}
