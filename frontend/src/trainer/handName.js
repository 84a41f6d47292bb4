// A hand class name of two cards in the order given: AA, AKs, AKo.
import { RANK_CHARS, rankOf, suitOf } from '../results/hands.js'

export function handName(first, second) {
  const ranks = RANK_CHARS[rankOf(first)] + RANK_CHARS[rankOf(second)]
  if (rankOf(first) === rankOf(second)) return ranks
  return ranks + (suitOf(first) === suitOf(second) ? 's' : 'o')
}
