// Normalizer-weighted means of per-hand values: sum(value x normalizer) over
// sum(normalizer). Not a number when there is no weight.

export function weightedMean(values, normalizer) {
  let sum = 0
  let total = 0
  for (let h = 0; h < Math.min(values.length, normalizer.length); h++) {
    sum += values[h] * normalizer[h]
    total += normalizer[h]
  }
  return sum / total
}

// OOP's weighted mean equity, or -1 when the results have a player without weight.
export const oopEquity = (results) => (results.isEmpty ? -1 : weightedMean(results.equity[0], results.normalizer[0]))

// A player's summary: combos (the weight of the hands that have a
// normalizer), weighted mean equity and EV; not numbers for empty results.
export function playerSummary(results, player) {
  const weights = results.weights[player]
  const normalizer = results.normalizer[player]
  let combos = 0
  for (let h = 0; h < weights.length; h++) if (normalizer[h] !== 0) combos += weights[h]
  if (results.isEmpty) return { combos, equity: NaN, ev: NaN }
  return {
    combos,
    equity: weightedMean(results.equity[player], normalizer),
    ev: weightedMean(results.ev[player], normalizer),
  }
}

// Each action's overall frequency: the normalizer-weighted mean of its
// strategy over the given hands of the acting player.
export function actionFrequencies(results, hands) {
  const player = results.currentPlayer === 'oop' ? 0 : 1
  const normalizer = results.normalizer[player]
  const handCount = results.weights[player].length
  return Array.from({ length: results.numActions }, (_, a) => {
    let sum = 0
    let total = 0
    for (const h of hands) {
      sum += results.strategy[a * handCount + h] * normalizer[h]
      total += normalizer[h]
    }
    return sum / total
  })
}
