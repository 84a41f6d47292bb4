// A hand class name of two cards in the order given: AA, AKs, AKo.
import { RANKS, rankOf, suitOf } from '../solver/board.js'

export function handName(first, second) {
  const ranks = RANKS[rankOf(first)] + RANKS[rankOf(second)]
  if (rankOf(first) === rankOf(second)) return ranks
  return ranks + (suitOf(first) === suitOf(second) ? 's' : 'o')
}
