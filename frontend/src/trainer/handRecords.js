// The trainer's hand history: what a finished hand leaves in the app store's
// `handHistory` (newest first, at most HISTORY_LIMIT) and in browser storage.
import { aside } from '../aside.js'
import { logHistory } from '../invokes.js'
import { cardText } from '../results/hands.js'
import { isCorrectQuality, qelFreqOf, VILLAIN_FREQ } from './scoring.js'

export const HISTORY_LIMIT = 50
export const HISTORY_KEY = 'varnelHandHistory'

export const heroAction = (street, name, frequency, quality) => ({
  street,
  actor: 'hero',
  action: name,
  isCorrect: isCorrectQuality(quality),
  qelFreq: qelFreqOf(frequency),
  quality,
})

export const villainAction = (street, name) => ({
  street,
  actor: 'villain',
  action: name.toLowerCase(),
  isCorrect: true,
  qelFreq: VILLAIN_FREQ,
})

export function historyEntry({ now, heroCards, board, position, gameType, stackSize, actions, madeMistake }) {
  return {
    id: now,
    timestamp: now,
    heroHand: heroCards.length >= 2 ? heroCards.map(cardText).join('') : '??',
    board: board.map(cardText),
    position: position || '?',
    gameType,
    stackSize,
    actions,
    madeMistake,
  }
}

// Puts a finished hand first in the history and stores it; a signed-in user's
// hand also goes to the maker. Nothing is kept in freeplay mode or for a hand
// without recorded actions.
export function recordHand(app, hand) {
  if (app.isFreeplayMode || hand.actions.length === 0) return null
  const entry = historyEntry(hand)
  app.handHistory = [entry, ...app.handHistory].slice(0, HISTORY_LIMIT)
  localStorage.setItem(HISTORY_KEY, JSON.stringify(app.handHistory))
  if (app.userEmail) aside('log_history failed:', () => logHistory(app.userEmail, JSON.stringify(entry)))
  return entry
}
