// What the History and Advanced Stats screens read out of the hand history.
import { NEVER_PLAYED_FREQ, VILLAIN_FREQ } from './scoring.js'

const POINTS = { perfect: 3, good: 2, ok: 1, bad: 0 }

export const QUALITY_LABELS = { perfect: 'Perfect', good: 'Good', ok: 'Ok', bad: 'Bad' }

// The badge of a hand: the mean points of its scored hero decisions.
export function handQuality(entry) {
  const scored = entry.actions.filter((action) => action.actor === 'hero' && action.quality in POINTS)
  if (scored.length === 0) return entry.madeMistake ? 'bad' : 'perfect'
  const mean = scored.reduce((sum, action) => sum + POINTS[action.quality], 0) / scored.length
  if (mean >= 2.5) return 'perfect'
  if (mean >= 2) return 'good'
  if (mean >= 1.25) return 'ok'
  return 'bad'
}

// The theme entry naming a quality's colour, such as qualityGoodText.
export const qualityThemeKey = (quality, part) => `quality${QUALITY_LABELS[quality]}${part}`

// A hero action's colour: its quality's, else by whether it was correct.
export const actionQuality = (action) => action.quality ?? (action.isCorrect ? 'perfect' : 'bad')

// A choice's frequency in the solution; one it never makes is recorded
// apart, and played 0 % of the time.
export const frequencyText = (action) => `${(action.qelFreq === NEVER_PLAYED_FREQ ? 0 : action.qelFreq).toFixed(1)}%`

const BOARD_SLICES = { flop: [0, 3], turn: [3, 4], river: [4, 5] }

// The actions grouped by street as recorded, a new group at every change,
// each with the board cards its street brought.
export function streetGroups(entry) {
  const groups = []
  for (const action of entry.actions) {
    const last = groups.at(-1)
    if (last?.street === action.street) {
      last.actions.push(action)
      continue
    }
    const slice = BOARD_SLICES[action.street]
    groups.push({
      street: action.street,
      cards: slice ? entry.board.slice(...slice) : [],
      actions: [action],
    })
  }
  return groups
}

// The kind of an action text; the order matters ("call" holds "all").
export function actionKind(text) {
  const lower = text.toLowerCase()
  if (lower.includes('fold')) return 'Fold'
  if (lower.includes('check')) return 'Check'
  if (lower.includes('call')) return 'Call'
  if (lower.includes('all')) return 'All-in'
  if (lower.includes('raise')) return 'Raise'
  if (lower.includes('bet')) return 'Bet'
  return 'Other'
}

const capitalised = (text) => text.charAt(0).toUpperCase() + text.slice(1)

function groupBy(decisions, nameOf) {
  const groups = new Map()
  for (const decision of decisions) {
    const name = nameOf(decision)
    const group = groups.get(name) ?? { name, count: 0, correct: 0 }
    group.count += 1
    if (decision.isCorrect) group.correct += 1
    groups.set(name, group)
  }
  return [...groups.values()]
    .map((group) => ({ name: group.name, count: group.count, percent: Math.round((group.correct / group.count) * 100) }))
    .sort((a, b) => b.count - a.count)
}

// Every hero decision of the history, grouped three ways; null without any.
export function advancedStats(history) {
  const decisions = history.flatMap((entry) =>
    entry.actions
      .filter((action) => action.actor === 'hero' && action.qelFreq !== VILLAIN_FREQ)
      .map((action) => ({ ...action, position: entry.position })),
  )
  if (decisions.length === 0) return null
  return {
    byPosition: groupBy(decisions, (d) => d.position),
    byStreet: groupBy(decisions, (d) => capitalised(d.street)),
    byActionType: groupBy(decisions, (d) => actionKind(d.action)),
  }
}

// The colour band of a share of correct decisions.
export const percentThemeKey = (percent) =>
  percent >= 70 ? 'statsHighPctText' : percent >= 40 ? 'statsMidPctText' : 'statsLowPctText'
