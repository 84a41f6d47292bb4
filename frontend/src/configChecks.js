// The page's checks of the tree configuration: which inputs are flagged, and
// whether the whole configuration may be saved.
import { isPlainNumber, sanitizeBetSizes } from './betSizes.js'
import { INVALID_LINE, formatLineString, splitLines } from './actionLines.js'

export const MAX_POT_OR_STACK = 15000
export const MAX_RAKE_CAP = 3 * MAX_POT_OR_STACK

// The twelve bet and raise fields the form edits, in the order they are checked.
export const SIZE_FIELDS = ['oop', 'ip'].flatMap((player) =>
  ['flop', 'turn', 'river'].flatMap((street) =>
    ['bet', 'raise'].map((kind) => ({
      key: `${player}${capitalized(street)}${capitalized(kind)}`,
      name: `${player.toUpperCase()} ${street} ${kind}`,
      raise: kind === 'raise',
    })),
  ),
)

function capitalized(word) {
  return word[0].toUpperCase() + word.slice(1)
}

// The number inputs may hold a number or a numeric text.
const inRange = (value, low, high) => Number(value) >= low && Number(value) <= high

export const isValidPotOrStack = (value) =>
  Number(value) > 0 && Number(value) <= MAX_POT_OR_STACK && Number.isInteger(Number(value))
export const isValidRake = (value) => inRange(value, 0, 100)
export const isValidRakeCap = (value) => inRange(value, 0, MAX_RAKE_CAP)
// A list of ICM payouts or stacks: each comma-separated entry a number, so
// that none is read as 0 behind the user's back.
export const isValidNumberList = (text) => text.split(',').every((entry) => isPlainNumber(entry.trim()))

// The first entry of an ICM list text that is not a number, as a message
// headed by the list's name; null for a good or a blank text (a blank list is
// not set, which the caller tells apart).
export function numberListProblem(text, name) {
  if (text.trim() === '') return null
  const entries = text.split(',').map((entry) => entry.trim())
  const bad = entries.findIndex((entry) => !isPlainNumber(entry))
  if (bad < 0) return null
  return entries[bad] === '' ? `${name}: entry ${bad + 1} is empty` : `${name}: ${entries[bad]} is not a number`
}

// With ICM the tree's stacks are played out of both tournament stacks, so
// the effective stack cannot be larger than the smaller of them.
export const smallerIcmStack = (config) => Math.min(Number(config.oopStackICM), Number(config.ipStackICM))
export const exceedsIcmStacks = (config) => Number(config.effectiveStack) > smallerIcmStack(config)

function potOrStackProblem(value, what) {
  const number = Number(value)
  if (!(number > 0)) return `${what} must be positive`
  if (number > MAX_POT_OR_STACK) return `${what} must not exceed ${MAX_POT_OR_STACK}`
  if (!Number.isInteger(number)) return `${what} must be an integer`
  return null
}

function rakeProblem(config) {
  if (!(Number(config.rakePercent) >= 0)) return 'Rake must be non-negative'
  if (Number(config.rakePercent) > 100) return 'Rake must not exceed 100%'
  if (!(Number(config.rakeCap) >= 0)) return 'Rake cap must be non-negative'
  if (Number(config.rakeCap) > MAX_RAKE_CAP) return `Rake cap must not exceed ${MAX_RAKE_CAP}`
  return null
}

function sizesProblem(config) {
  for (const { key, name, raise } of SIZE_FIELDS) {
    const { s, valid } = sanitizeBetSizes(config[key], raise)
    if (!valid) return `${name}: ${s}`
  }
  return null
}

function thresholdsProblem(config) {
  if (Number(config.addAllInThreshold) < 0) return 'Add all-in threshold must be non-negative'
  if (Number(config.forceAllInThreshold) < 0) return 'Force all-in threshold must be non-negative'
  if (Number(config.mergingThreshold) < 0) return 'Merging threshold must be non-negative'
  return null
}

// Added and removed lines are made for one board length; a configuration
// without lines has none.
export function linesProblem(config) {
  const lines = [...splitLines(config.addedLines), ...splitLines(config.removedLines)]
  if (lines.some((line) => formatLineString(line) === INVALID_LINE)) {
    return 'Invalid line found (loaded broken configurations?)'
  }
  const boardLength = Number(config.expectedBoardLength)
  if (![0, 3, 4, 5].includes(boardLength) || (boardLength === 0) !== (lines.length === 0)) {
    return 'Invalid configurations (loaded broken configurations?)'
  }
  return null
}

// The first reason the configuration may not be saved, null when it may.
export function saveProblem(config) {
  return (
    potOrStackProblem(config.startingPot, 'Starting pot') ??
    potOrStackProblem(config.effectiveStack, 'Effective stack') ??
    rakeProblem(config) ??
    sizesProblem(config) ??
    thresholdsProblem(config) ??
    linesProblem(config)
  )
}
