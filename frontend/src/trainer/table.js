// Chips on the trainer's table. `lastBets` per slot: a positive amount, 0
// nothing, CHECKED or FOLDED; the hero's and the villain's current bets are
// `heroBet` and `villainBet`, and carry the same marks.

export const CHECKED = -1
export const FOLDED = -2
// How long the table rests after an action, so that the user sees it land.
export const ACTION_PAUSE_MS = 500

const firstNumber = (text) => Number(/\d+(?:\.\d+)?/.exec(text)?.[0] ?? 0)
// A check or fold mark is no money.
const chips = (bet) => Math.max(bet, 0)

// Blinds still in front of seats that are neither the hero's nor the villain's.
const strayBlindBets = (table) =>
  table.lastBets.filter((bet, slot) => slot !== 0 && slot !== table.villainSlot && bet > 0)
const strayBlinds = (table) => strayBlindBets(table).reduce((sum, bet) => sum + bet, 0)

// Applies the action `text` of the player in `slot` (0 the hero, else the
// villain's slot). Chips only move between stacks, bets and the pot. Answers
// true for a call, after which the table pauses.
export function applyTableAction(table, text, slot) {
  const action = text.toLowerCase()
  const amount = firstNumber(action)
  const ownKey = slot === 0 ? 'heroBet' : 'villainBet'
  const otherKey = slot === 0 ? 'villainBet' : 'heroBet'
  const own = table[ownKey]
  const other = table[otherKey]
  if (action.includes('check')) {
    table[ownKey] = CHECKED
    table.lastBets[slot] = CHECKED
  } else if (action.includes('call')) {
    const toCall = Math.max(0, chips(other) - chips(own))
    table.stacks[slot] -= Math.min(toCall, table.stacks[slot])
    table.pot += 2 * chips(other) + strayBlinds(table)
    table.heroBet = 0
    table.villainBet = 0
    table.lastBets = table.lastBets.map(() => 0)
    return true
  } else if (action.includes('all')) {
    table[ownKey] = chips(own) + table.stacks[slot]
    table.lastBets[slot] = table[ownKey]
    table.stacks[slot] = 0
  } else if (action.includes('fold')) {
    // The hand is over: every chip in front of a seat is settled, so none
    // vanishes with the fold mark. The other player's bet goes in as far as
    // someone matched it; the uncalled rest goes back to its stack.
    const otherSlot = slot === 0 ? table.villainSlot : 0
    const matched = Math.min(chips(other), Math.max(chips(own), ...strayBlindBets(table)))
    table.pot += chips(own) + matched + strayBlinds(table)
    table.stacks[otherSlot] += chips(other) - matched
    table[otherKey] = 0
    table.lastBets = table.lastBets.map(() => 0)
    table[ownKey] = FOLDED
    table.lastBets[slot] = FOLDED
  } else if (action.includes('bet')) {
    table.stacks[slot] -= amount
    table[ownKey] = amount
    table.lastBets[slot] = amount
  } else if (action.includes('raise')) {
    table.stacks[slot] -= amount - chips(own)
    table[ownKey] = amount
    table.lastBets[slot] = amount
  }
  return false
}
