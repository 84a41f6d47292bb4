// The trainer's hotkeys: which actions can be rebound, how a key is shown on
// its badge, and how taking a key from another action works.
import { DEFAULT_HOTKEYS } from './stores/app.js'

export const HOTKEY_ACTIONS = [
  { id: 'call', label: 'Call' },
  { id: 'checkFold', label: 'Check / Fold' },
  { id: 'allIn', label: 'All-in' },
  { id: 'restart', label: 'Restart Hand' },
  { id: 'next', label: 'Next Hand / Start' },
  { id: 'cancel', label: 'Stop / Cancel' },
]

// Bet and raise sizes sit on the digits, so no action may take one.
export const BET_KEYS = ['1', '2', '3', '4', '5', '6', '7', '8', '9']
export const RESERVED_WARNING = 'Number keys 1-9 are reserved for Bet/Raise'

const BADGE_TEXTS = {
  ' ': 'space',
  Escape: 'esc',
  Enter: '↵',
  ArrowUp: '↑',
  ArrowDown: '↓',
  ArrowLeft: '←',
  ArrowRight: '→',
}

export const badgeText = (key) => (key === '' ? 'unset' : (BADGE_TEXTS[key] ?? key))

// The hotkeys after `action` takes `key`: an action that held it is left
// unset. Null for a reserved key.
export function assignHotkey(hotkeys, action, key) {
  if (BET_KEYS.includes(key)) return null
  const next = { ...hotkeys }
  for (const id of Object.keys(next)) if (next[id] === key) next[id] = ''
  next[action] = key
  return next
}

export const hasDefaultHotkeys = (hotkeys) =>
  Object.entries(DEFAULT_HOTKEYS).every(([id, key]) => hotkeys[id] === key)

export function storeHotkeys(hotkeys) {
  localStorage.setItem('qelHotkeys', JSON.stringify(hotkeys))
}
