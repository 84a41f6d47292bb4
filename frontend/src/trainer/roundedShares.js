// Shares of a whole shown rounded, corrected so that the shown numbers add
// up to exactly 100 %.

// Percents as whole tenths summing to 1000: a shortfall goes to the first
// smallest, an excess comes off the first largest (never below 0). Nothing is
// corrected when there is nothing to share.
export function tenthsSummingTo1000(percents) {
  const tenths = percents.map((p) => Math.round(p * 10))
  const sum = tenths.reduce((s, t) => s + t, 0)
  if (sum === 0 || sum === 1000) return tenths
  if (sum < 1000) {
    tenths[tenths.indexOf(Math.min(...tenths))] += 1000 - sum
  } else {
    const largest = tenths.indexOf(Math.max(...tenths))
    tenths[largest] = Math.max(0, tenths[largest] - (sum - 1000))
  }
  return tenths
}

export const tenthsText = (tenths) => `${(tenths / 10).toFixed(1)}%`

// Shares (fractions) as whole percents summing to 100: the largest takes the
// difference.
export function wholePercents(shares) {
  const percents = shares.map((share) => Math.round(share * 100))
  const sum = percents.reduce((s, p) => s + p, 0)
  if (percents.length && sum !== 100) {
    const largest = percents.indexOf(Math.max(...percents))
    percents[largest] += 100 - sum
  }
  return percents
}
