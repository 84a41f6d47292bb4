// `DisplayOptions`: how the results screens draw a spot. The viewer has its
// own start values; a stored record in browser storage replaces them, read
// from the stored keys that hold an allowed value (the players are never
// taken from storage).

export const DISPLAY_OPTION_VALUES = Object.freeze({
  playerBasics: ['auto', 'oop', 'ip'],
  playerChance: ['auto', 'oop', 'ip'],
  barHeight: ['normalized', 'absolute', 'full'],
  suit: ['grouped', 'individual'],
  strategy: ['show', 'none'],
  contentBasics: ['default', 'eq', 'ev', 'eqr'],
  contentGraphs: ['eq', 'ev', 'eqr'],
  chartChance: ['strategy-combos', 'strategy', 'eq', 'ev', 'eqr'],
})

const START = {
  playerBasics: 'auto',
  playerChance: 'auto',
  suit: 'grouped',
  strategy: 'show',
  contentBasics: 'default',
  contentGraphs: 'eq',
  chartChance: 'strategy-combos',
}
export const viewerStartOptions = () => ({ ...START, barHeight: 'absolute' })
const storedBase = () => ({ ...START, barHeight: 'normalized' })

const STORED_KEYS = ['barHeight', 'suit', 'strategy', 'contentBasics', 'contentGraphs', 'chartChance']
export const DISPLAY_OPTIONS_KEY = 'display-options'

// Takes from `stored` (parsed JSON) each listed key whose value is allowed.
function pickAllowed(base, stored, keys, allowed) {
  const picked = { ...base }
  if (stored && typeof stored === 'object') {
    for (const key of keys) if (allowed[key].includes(stored[key])) picked[key] = stored[key]
  }
  return picked
}

function readJson(storage, key) {
  const text = storage.getItem(key)
  if (text === null) return undefined
  try {
    return JSON.parse(text)
  } catch (error) {
    console.error(`Error reading ${key} from localStorage:`, error)
    return null
  }
}

// The stored display options, or null when none are stored.
export function readStoredDisplayOptions(storage) {
  const stored = readJson(storage, DISPLAY_OPTIONS_KEY)
  if (stored === undefined) return null
  return pickAllowed(storedBase(), stored, STORED_KEYS, DISPLAY_OPTION_VALUES)
}

// The table options of one table mode: {barWidth, content}.
const TABLE_OPTION_VALUES = { barWidth: ['normalized', 'absolute', 'full'], content: ['percentage', 'ev'] }
export function readTableOptions(storage, tableMode) {
  const stored = readJson(storage, `display-options-table-${tableMode}`)
  return pickAllowed({ barWidth: 'normalized', content: 'percentage' }, stored, ['barWidth', 'content'], TABLE_OPTION_VALUES)
}
