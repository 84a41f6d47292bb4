// The strategy of a few hands of one player as whole percents per action,
// as a grid cell's tooltip shows it.
import { wholePercents } from './roundedShares.js'

export function handsStrategyPercents(results, player, hands) {
  const normalizer = results.normalizer[player]
  const count = results.weights[player].length
  let total = 0
  const sums = new Array(results.numActions).fill(0)
  for (const h of hands) {
    total += normalizer[h]
    for (let a = 0; a < sums.length; a++) sums[a] += results.strategy[a * count + h] * normalizer[h]
  }
  return total > 0 ? wholePercents(sums.map((s) => s / total)) : sums
}
