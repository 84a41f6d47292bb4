// A tree configuration as a saved file (`TreeConfigFile`), and the form's Clear.
import { sanitizeBetSizes } from './betSizes.js'
import { SIZE_FIELDS } from './configChecks.js'
import { readNumber } from './numberTexts.js'

// The fields typed as text, with the kind of number each takes.
const TYPED_NUMBER_KINDS = { startingPot: 'whole', effectiveStack: 'whole', rakePercent: 'percent', rakeCap: 'decimal' }
const NUMBER_KEYS = [
  'addAllInThreshold',
  'forceAllInThreshold',
  'mergingThreshold',
  'expectedBoardLength',
]
const THRESHOLD_KEYS = ['addAllInThreshold', 'forceAllInThreshold', 'mergingThreshold']

// The file's keys in the order they are written; `payouts` and `stacks` are
// the ICM lists as the user typed them.
export function treeConfigFile(config, { payouts, stacks }) {
  return {
    startingPot: config.startingPot,
    effectiveStack: config.effectiveStack,
    rakePercent: config.rakePercent,
    rakeCap: config.rakeCap,
    ...Object.fromEntries(SIZE_FIELDS.map(({ key }) => [key, config[key]])),
    ...Object.fromEntries(THRESHOLD_KEYS.map((key) => [key, config[key]])),
    expectedBoardLength: config.expectedBoardLength,
    addedLines: config.addedLines,
    removedLines: config.removedLines,
    usingICM: config.usingICM,
    payouts,
    stacks,
    oopStackICM: config.oopStackICM,
    ipStackICM: config.ipStackICM,
  }
}

// "1000, 500, x" -> [1000, 500, 0]
export const parseNumberList = (text) => text.split(',').map((part) => Number(part.trim()) || 0)

// The other players' stacks as the game takes them: [0], what a blank field
// converts to and older saved configurations hold, is nobody, where the game
// would seat a player without chips.
export const otherPlayersStacks = (stacks) => (stacks.length === 1 && Number(stacks[0]) === 0 ? [] : [...stacks])

// A number stored as a number, or as a numeric text: a text the form would
// refuse, as "4.000", stays that text, which its field shows with the reason,
// rather than read one way or lost; a blank one is 0, as it always loaded.
// A value of another kind (true, [950]) is not a number, where conversion
// would read it as 1 or 950.
function loadedNumber(stored, kind) {
  if (typeof stored === 'number') return stored
  if (typeof stored !== 'string') return NaN
  const { value, problem } = readNumber(stored, '', kind)
  return problem ? stored : (value ?? 0)
}

// An ICM list as the file holds it: its text, or a number. Anything else is
// shown as stored, for the checks to refuse: an array joined with commas
// would read ["2,750", "1,250"] as four places.
function loadedListText(stored) {
  if (stored === undefined || stored === null) return ''
  return typeof stored === 'string' || typeof stored === 'number' ? String(stored) : JSON.stringify(stored)
}

// Loads a file into the config; answers the two ICM list texts for the form.
// Missing numbers load as NaN and missing lines as "undefined", so that the
// checks refuse a broken file instead of silently filling it in.
export function applyTreeConfigFile(config, file) {
  for (const [key, kind] of Object.entries(TYPED_NUMBER_KINDS)) config[key] = loadedNumber(file[key], kind)
  for (const key of NUMBER_KEYS) config[key] = Number(file[key])
  config.addedLines = String(file.addedLines)
  config.removedLines = String(file.removedLines)
  const payouts = loadedListText(file.payouts)
  const stacks = loadedListText(file.stacks)
  config.payoutsICM = parseNumberList(payouts)
  config.stacksICM = parseNumberList(stacks)
  const oopStack = loadedNumber(file.oopStackICM, 'whole')
  const ipStack = loadedNumber(file.ipStackICM, 'whole')
  const bothSet = oopStack !== 0 && ipStack !== 0 && !Number.isNaN(oopStack) && !Number.isNaN(ipStack)
  config.oopStackICM = bothSet ? oopStack : 0
  config.ipStackICM = bothSet ? ipStack : 0
  config.usingICM = file.usingICM === true
  for (const { key, raise } of SIZE_FIELDS) {
    const stored = String(file[key] ?? '')
    const { s, valid } = sanitizeBetSizes(stored, raise)
    config[key] = valid ? s : stored
  }
  return { payouts, stacks }
}

// Clear leaves the board, the ICM switch and the donk fields alone; in ICM
// mode it also resets the ICM values (the caller empties its list texts).
export function clearTreeConfig(config) {
  Object.assign(config, {
    startingPot: 40,
    effectiveStack: 100,
    rakePercent: 0,
    rakeCap: 0,
    expectedBoardLength: 0,
    addedLines: '',
    removedLines: '',
  })
  for (const { key } of SIZE_FIELDS) config[key] = ''
  for (const key of THRESHOLD_KEYS) config[key] = 0
  if (config.usingICM) {
    Object.assign(config, { oopStackICM: 100, ipStackICM: 100, payoutsICM: [0], stacksICM: [0] })
  }
}
