// The trainer's keyboard: which command a key press means at the table, and
// the hint each action button shows.
import { badgeText } from '../hotkeys.js'

const sameLetter = (key, hotkey) => hotkey !== '' && key.toLowerCase() === hotkey.toLowerCase()

// The first action whose name (in lower case) holds one of `parts`.
const firstWith = (names, parts) => {
  const index = names.findIndex((name) => parts.some((part) => name.toLowerCase().includes(part)))
  return index < 0 ? null : index
}

// `table`: isPlaying, isPreflopMode, canGoNext, isBusy, decided, actionNames.
// Answers {type: 'start' | 'next' | 'restart' | 'stop' | 'action', index},
// {type: 'swallow'} for an action key that does nothing now, or null for a
// key the trainer leaves alone.
export function trainerKeyCommand(key, hotkeys, table) {
  if (key === hotkeys.next) {
    if (!table.isPlaying) return { type: 'start' }
    return table.canGoNext ? { type: 'next' } : null
  }
  if (sameLetter(key, hotkeys.restart)) {
    return table.isPlaying && !table.isPreflopMode ? { type: 'restart' } : null
  }
  if (key === hotkeys.cancel) return table.isPlaying && !table.isBusy ? { type: 'stop' } : null

  const names = table.actionNames
  let index = null
  if (/^[1-9]$/.test(key)) index = Number(key) - 1 < names.length ? Number(key) - 1 : null
  else if (sameLetter(key, hotkeys.call)) index = firstWith(names, ['call'])
  else if (sameLetter(key, hotkeys.checkFold)) index = firstWith(names, ['check', 'fold'])
  else if (sameLetter(key, hotkeys.allIn)) index = firstWith(names, ['all'])
  else return null
  if (names.length === 0 || table.decided) return { type: 'swallow' }
  return index === null ? null : { type: 'action', index }
}

const HINT_TEXTS = { ' ': '␣' }

// The hint of the action `name` at `index`: its letter key, else its digit.
export function actionHint(name, index, hotkeys) {
  const lower = name.toLowerCase()
  const key = lower.includes('call')
    ? hotkeys.call
    : lower.includes('check') || lower.includes('fold')
      ? hotkeys.checkFold
      : lower.includes('all')
        ? hotkeys.allIn
        : String(index + 1)
  return HINT_TEXTS[key] ?? badgeText(key)
}
