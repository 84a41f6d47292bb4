// Colours of the actions at one spot: fold blue, check and call green, and the
// bet-type actions (bets, raises, all-ins) spread over a warm-to-violet ramp,
// the largest (the last action) always at the violet end.

export const FOLD_COLOR = [56, 190, 248]
export const PASSIVE_COLOR = [2, 217, 81]
export const BET_RAMP = [
  [247, 101, 101],
  [239, 68, 68],
  [242, 56, 56],
  [228, 102, 232],
  [217, 70, 239],
  [168, 85, 247],
  [139, 92, 246],
]

const hex = (rgb) => `#${rgb.map((channel) => channel.toString(16).padStart(2, '0')).join('')}`

function rampAt(t) {
  const low = Math.floor(t)
  const high = Math.min(low + 1, BET_RAMP.length - 1)
  const share = t - low
  return BET_RAMP[low].map((channel, i) => Math.round(channel + (BET_RAMP[high][i] - channel) * share))
}

// The colour of the action `name` at `position` (0-based) among `count`
// actions, `betCount` of them bet-type (they come after the others).
export function actionColor(name, position, count, betCount) {
  if (name === 'Fold') return hex(FOLD_COLOR)
  if (name === 'Check' || name === 'Call') return hex(PASSIVE_COLOR)
  if (betCount <= 1) return hex(BET_RAMP[0])
  if (position === count - 1) return hex(BET_RAMP[betCount === 2 ? 3 : 6])
  return hex(rampAt(((position - (count - betCount)) / (betCount - 1)) * 6))
}

// The colours of a spot's actions, each {name}, in their order.
export const actionColors = (actions, betCount) =>
  actions.map((action, position) => actionColor(action.name, position, actions.length, betCount))
