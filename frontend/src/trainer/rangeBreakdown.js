// The make-up of both ranges at a trainer spot by hand category, as texts
// for the coach: each category's share of the range and, for the hero, the
// solution's strategy within it, then the hero's strategy hand by hand.
import { rankOf } from '../solver/board.js'
import { unpackHand } from '../results/hands.js'
import { classifyHandCategory, handCategoryLabel, offeredCategories } from './handCategories.js'
import { handName } from './handName.js'

const percent = (part, whole) => ((part / whole) * 100).toFixed(1)

// Sums of one player's hands by a key: normalizer weight and, with
// `actions` > 0, each action's strategy times that weight.
export function sumHands({ player, cards, results, actions, keyOf }) {
  const weights = results.weights[player]
  const normalizer = results.normalizer[player]
  const count = cards[player].length
  const sums = new Map()
  let total = 0
  cards[player].forEach((hand, i) => {
    if (weights[i] === 0) return
    const w = normalizer[i]
    total += w
    const key = keyOf(...unpackHand(hand))
    const sum = sums.get(key) ?? { weight: 0, strategy: new Array(actions).fill(0) }
    sum.weight += w
    for (let a = 0; a < actions; a++) sum.strategy[a] += results.strategy[a * count + i] * w
    sums.set(key, sum)
  })
  return { total, sums }
}

const strategyText = (sum, names) => names.map((name, a) => `${name} ${percent(sum.strategy[a], sum.weight)}%`).join(', ')

// Higher card first, so the names read AKs, not KAs.
const nameOfHand = (x, y) => (rankOf(x) >= rankOf(y) ? handName(x, y) : handName(y, x))

function breakdown({ player, board, cards, results, names }) {
  const actions = names.length
  const byCategory = sumHands({ player, cards, results, actions, keyOf: (x, y) => classifyHandCategory(x, y, board) })
  if (byCategory.total === 0) return ''
  const lines = offeredCategories(board)
    .filter(({ key }) => byCategory.sums.get(key)?.weight > 0)
    .map(({ key }) => {
      const sum = byCategory.sums.get(key)
      const line = `${handCategoryLabel(key, board)}: ${percent(sum.weight, byCategory.total)}%`
      return actions > 0 ? `${line} [${strategyText(sum, names)}]` : line
    })
  let text = lines.join('\n')
  if (actions > 0) {
    const perHand = [...sumHands({ player, cards, results, actions, keyOf: nameOfHand }).sums]
      .filter(([, sum]) => sum.weight > 0)
      .sort(([, x], [, y]) => y.weight - x.weight)
      .map(([hand, sum]) => `${hand}: ${strategyText(sum, names)}`)
    if (perHand.length) text += `\n\nPer-hand strategy:\n${perHand.join('\n')}`
  }
  return text
}

// `hero` is the hero's player index (0 out of position); `names` the hero's
// action names, their strategy rows in `results.strategy`.
export function buildRangeBreakdown(board, cards, results, hero, names) {
  const heroNames = results.numActions > 0 ? names.slice(0, results.numActions) : []
  return {
    hero: breakdown({ player: hero, board, cards, results, names: heroNames }),
    villain: breakdown({ player: 1 - hero, board, cards, results, names: [] }),
  }
}
