// A result that is not a finite number (the equity realisation of a hand
// with no equity, for one) is shown as missing, never as an infinity: the
// grid, the table and the chart all read their values through this rule.
export const shownValue = (value) => (Number.isFinite(value) ? value : NaN)
