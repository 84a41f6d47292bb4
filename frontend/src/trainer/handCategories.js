// Hand categories on a board, as the coach's range breakdowns and the range
// viewer group a range: made hands from the best down, then draws and the
// rest. A heuristic of what a hand "is", not a hand evaluator.
import { rankOf, suitOf } from '../solver/board.js'

const ACE = 12
const DEUCE = 0

export const CATEGORIES = [
  { key: 'royal-flush', label: 'Royal Flush' },
  { key: 'straight-flush', label: 'Straight Flush' },
  { key: 'four-of-a-kind', label: 'Quads' },
  { key: 'full-house', label: 'Full House' },
  { key: 'flush', label: 'Flush' },
  { key: 'straight', label: 'Straight' },
  { key: 'three-of-a-kind', label: 'Set' },
  { key: 'two-pair', label: 'Two Pair' },
  { key: 'overpair', label: 'Overpair' },
  { key: 'top-pair', label: 'Top Pair' },
  { key: 'other-pair', label: 'Other Pair' },
  { key: 'draws', label: 'Draws' },
  { key: 'backdoor-draws', label: 'BD Draws' },
  { key: 'a-high', label: 'A High' },
  { key: 'trash-hand', label: 'Trash Hand' },
]

function countBy(cards, keyOf) {
  const counts = new Map()
  for (const card of cards) counts.set(keyOf(card), (counts.get(keyOf(card)) ?? 0) + 1)
  return counts
}

const hasPairedRank = (board) => [...countBy(board, rankOf).values()].some((n) => n >= 2)

export const handCategoryLabel = (key, board) =>
  key === 'three-of-a-kind'
    ? hasPairedRank(board)
      ? 'Trips'
      : 'Set'
    : CATEGORIES.find((category) => category.key === key).label

// Five consecutive distinct ranks, or the wheel.
function hasStraight(ranks) {
  const present = new Set(ranks)
  if ([ACE, 0, 1, 2, 3].every((r) => present.has(r))) return true
  for (let low = 0; low + 4 <= ACE; low++) {
    if ([0, 1, 2, 3, 4].every((step) => present.has(low + step))) return true
  }
  return false
}

// Four consecutive ranks, a gutshot or a wheel gutshot among `ranks`.
function hasStraightDraw(ranks) {
  const present = new Set(ranks)
  const sorted = [...present].sort((a, b) => b - a)
  for (let i = 0; i + 4 <= sorted.length; i++) {
    const [top, , , bottom] = sorted.slice(i, i + 4)
    const gaps = [0, 1, 2].map((k) => sorted[i + k] - sorted[i + k + 1]).join(',')
    const openAbove = !present.has(top + 1) && top !== ACE
    const openBelow = !present.has(bottom - 1) && bottom !== DEUCE
    if (gaps === '1,1,1' && (openAbove || openBelow)) return true
    if (['1,2,1', '1,1,2', '2,1,1'].includes(gaps)) return true
  }
  const wheel = (needed, missing) => needed.every((r) => present.has(r)) && !present.has(missing)
  return wheel([ACE, 0, 1, 3], 2) || wheel([ACE, 0, 2, 3], 1) || wheel([ACE, 1, 2, 3], 0)
}

// The category of the hole cards a and b on `board` (card ids).
export function classifyHandCategory(a, b, board) {
  const aceHigh = (cards) => (cards.some((card) => rankOf(card) === ACE) ? 'a-high' : 'trash-hand')
  if (board.length < 3) return aceHigh([a, b])
  if (board.includes(a) || board.includes(b)) return aceHigh([a, b, ...board])

  const all = [...board, a, b]
  const ranks = all.map(rankOf)
  const suitCounts = countBy(all, suitOf)
  const flushSuit = [...suitCounts].find(([, n]) => n >= 5)?.[0]
  const rankCounts = countBy(all, rankOf)
  const counted = (n) => [...rankCounts].filter(([, c]) => c === n).map(([rank]) => rank)
  const pairs = counted(2)
  const trips = counted(3)
  const quads = counted(4)
  const fullHouse = trips.length > 0 && [...rankCounts].some(([rank, c]) => rank !== trips[0] && c >= 2)

  if (flushSuit !== undefined) {
    const suited = all.filter((card) => suitOf(card) === flushSuit).map(rankOf)
    if ([ACE, 11, 10, 9, 8].every((r) => suited.includes(r))) return 'royal-flush'
    if (hasStraight(suited)) return 'straight-flush'
  }
  if (quads.length) return 'four-of-a-kind'
  if (fullHouse) return 'full-house'
  if (flushSuit !== undefined) return 'flush'
  if (hasStraight(ranks)) return 'straight'
  if (trips.length) return 'three-of-a-kind'

  const boardRanks = board.map(rankOf)
  const topRank = Math.max(...boardRanks)
  const pocketPair = rankOf(a) === rankOf(b)
  if (pairs.length >= 2 && !hasPairedRank(board)) return 'two-pair'
  if (pocketPair && rankOf(a) > topRank) return 'overpair'
  const holeOnBoard = [a, b].map(rankOf).filter((r) => boardRanks.includes(r))
  if (pocketPair || holeOnBoard.length) return holeOnBoard.includes(topRank) ? 'top-pair' : 'other-pair'

  if (board.length <= 4) {
    const flushDraw = [...suitCounts.values()].some((n) => n === 4)
    if (flushDraw || hasStraightDraw(ranks)) return 'draws'
  }
  if (board.length === 3 && suitOf(a) === suitOf(b) && board.filter((card) => suitOf(card) === suitOf(a)).length === 1) {
    return 'backdoor-draws'
  }
  return rankOf(a) === ACE || rankOf(b) === ACE ? 'a-high' : 'trash-hand'
}

// Whether a category can occur on `board` at all.
export function categoryPossibleOnBoard(key, board) {
  if (board.length < 3) return false
  const suitMost = Math.max(...countBy(board, suitOf).values())
  const rankCounts = [...countBy(board, rankOf).values()]
  const ranks = [...new Set(board.map(rankOf))].sort((x, y) => x - y)
  switch (key) {
    case 'royal-flush':
    case 'straight-flush':
    case 'flush':
      return suitMost >= 3
    case 'four-of-a-kind':
    case 'full-house':
      return hasPairedRank(board)
    case 'straight': {
      const spanned = ranks.some((low, i) => i + 2 < ranks.length && ranks[i + 2] - low <= 4)
      const wheelish = ranks.includes(ACE) && ranks.some((r) => r <= 3)
      return spanned || wheelish
    }
    case 'two-pair':
      return !rankCounts.some((n) => n >= 3)
    case 'backdoor-draws':
      return board.length === 3
    default:
      return true
  }
}

export const offeredCategories = (board) =>
  board.length < 3 ? [] : CATEGORIES.filter((category) => categoryPossibleOnBoard(category.key, board))
