// The page's checks of the tree configuration: the size fields, the lines,
// and whether the whole configuration may be saved.
import { sanitizeBetSizes } from './betSizes.js'
import { INVALID_LINE, formatLineString, splitLines } from './actionLines.js'
import { readNumber } from './numberTexts.js'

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

// The fields hold a number, or the text typed when it does not read as one.
function potOrStackProblem(value, what) {
  const { problem } = readNumber(value, what)
  if (problem) return problem
  const number = Number(value)
  if (!(number > 0)) return `${what} must be positive`
  if (number > MAX_POT_OR_STACK) return `${what} must not exceed ${MAX_POT_OR_STACK}`
  if (!Number.isInteger(number)) return `${what} must be an integer`
  return null
}

export function rakePercentProblem(value) {
  const { value: rake = 0, problem } = readNumber(value, 'Rake', 'percent')
  if (problem) return problem
  if (!(rake >= 0)) return 'Rake must be non-negative'
  if (rake > 100) return 'Rake must not exceed 100%'
  return null
}

export function rakeCapProblem(value) {
  const { problem } = readNumber(value, 'Rake cap', 'decimal')
  if (problem) return problem
  if (!(Number(value) >= 0)) return 'Rake cap must be non-negative'
  if (Number(value) > MAX_RAKE_CAP) return `Rake cap must not exceed ${MAX_RAKE_CAP}`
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
    rakePercentProblem(config.rakePercent) ??
    rakeCapProblem(config.rakeCap) ??
    sizesProblem(config) ??
    thresholdsProblem(config) ??
    linesProblem(config)
  )
}
