// The line of one player's range sorted by value: the x axis from 0 to 1 is
// shared out among the hands by their normalizer in STEPS steps, each step
// plotting its hand's value; a final point closes the line at x = 1.
import { handSortKey } from './hands.js'
import { shownValue } from './shownValue.js'

export const STEPS = 10000

export function rangeLine({ hands, results, player, content }) {
  const field = { eq: 'equity', ev: 'ev', eqr: 'eqr' }[content]
  const weights = results.weights[player]
  const normalizer = results.normalizer[player]
  const entries = []
  hands.forEach((hand, h) => {
    if (!(weights[h] > 0 && normalizer[h] > 0)) return
    const shown = shownValue(results[field][player][h])
    const value = Number.isNaN(shown) ? null : shown
    entries.push({ hand, value, normalizer: normalizer[h], key: handSortKey(hand) })
  })
  entries.sort((x, y) => {
    if ((x.value === null) !== (y.value === null)) return x.value === null ? 1 : -1
    return (y.value ?? 0) - (x.value ?? 0) || y.key - x.key
  })
  const total = entries.reduce((sum, entry) => sum + entry.normalizer, 0)
  const points = []
  if (!entries.length) return points
  let e = 0
  let end = entries[0].normalizer
  for (let step = 0; step < STEPS; step++) {
    const at = (step / STEPS) * total
    while (at >= end && e < entries.length - 1) end += entries[++e].normalizer
    points.push({ x: step / STEPS, y: entries[e].value, hand: entries[e].hand })
  }
  const last = entries.at(-1)
  points.push({ x: 1, y: last.value, hand: last.hand })
  return points
}
