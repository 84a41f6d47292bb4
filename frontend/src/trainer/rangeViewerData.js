// What the trainer's range viewer shows beside its grids: the hero's overall
// frequency of each action, and both ranges by hand category.
import { classifyHandCategory, handCategoryLabel, offeredCategories } from './handCategories.js'
import { sumHands } from './rangeBreakdown.js'
import { tenthsSummingTo1000 } from './roundedShares.js'

// Each action's share of a sum, in tenths of a percent summing to 1000.
const actionTenths = (sum) =>
  tenthsSummingTo1000(sum.strategy.map((s) => (sum.weight > 0 ? (s / sum.weight) * 100 : 0)))

// The hero's actions over the whole range: tenths per action.
export function overallActionTenths(cards, results, hero, actions) {
  const { sums } = sumHands({ player: hero, cards, results, actions, keyOf: () => 'all' })
  const all = sums.get('all')
  return all ? actionTenths(all) : new Array(actions).fill(0)
}

// One row per offered category with a share in either range: both shares in
// percent and, with actions, the hero's tenths per action in the category.
export function categoryRows(board, cards, results, hero, actions) {
  const keyOf = (a, b) => classifyHandCategory(a, b, board)
  const heroSums = sumHands({ player: hero, cards, results, actions, keyOf })
  const villainSums = sumHands({ player: 1 - hero, cards, results, actions: 0, keyOf })
  const share = ({ total, sums }, key) => (total > 0 ? ((sums.get(key)?.weight ?? 0) / total) * 100 : 0)
  return offeredCategories(board)
    .map(({ key }) => {
      const heroCategory = heroSums.sums.get(key)
      return {
        key,
        label: handCategoryLabel(key, board),
        heroShare: share(heroSums, key),
        villainShare: share(villainSums, key),
        heroTenths: actions > 0 && heroCategory ? actionTenths(heroCategory) : null,
      }
    })
    .filter((row) => row.heroShare > 0 || row.villainShare > 0)
}
