// The run-solver screen's check of the spot before it is built: the first
// broken rule gives the message shown to the user.
import { formatLineString, INVALID_LINE, splitLines } from '../lineText.js'

export const MAX_POT_OR_STACK = 15000
const MIN_BOARD = 3

// Size fields in the order they are checked, with the names the user sees.
const SIZE_FIELDS = [
  ['oopFlopBet', 'OOP flop bet'],
  ['oopFlopRaise', 'OOP flop raise'],
  ['oopTurnBet', 'OOP turn bet'],
  ['oopTurnRaise', 'OOP turn raise'],
  ['oopRiverBet', 'OOP river bet'],
  ['oopRiverRaise', 'OOP river raise'],
  ['ipFlopBet', 'IP flop bet'],
  ['ipFlopRaise', 'IP flop raise'],
  ['ipTurnBet', 'IP turn bet'],
  ['ipTurnRaise', 'IP turn raise'],
  ['ipRiverBet', 'IP river bet'],
  ['ipRiverRaise', 'IP river raise'],
]
const DONK_FIELDS = [
  ['oopTurnDonk', 'OOP turn donk'],
  ['oopRiverDonk', 'OOP river donk'],
]
const THRESHOLDS = [
  ['addAllInThreshold', 'Invalid add all-in threshold'],
  ['forceAllInThreshold', 'Invalid force all-in threshold'],
  ['mergingThreshold', 'Invalid merging threshold'],
]

const isEmptyGrid = (grid) => grid.every((weight) => weight === 0)

function potProblem(config) {
  const pot = Number(config.startingPot)
  if (!(pot > 0)) return { message: 'Starting pot must be positive' }
  if (pot > MAX_POT_OR_STACK) return { message: 'Starting pot is too large' }
  return null
}

function icmProblem(config) {
  if (!(Number(config.oopStackICM) > 0)) return { message: 'oop stack ICM not set' }
  if (!(Number(config.ipStackICM) > 0)) return { message: 'ip stack ICM not set' }
  const payouts = config.payoutsICM
  if (payouts.length === 1 && payouts[0] === 0) return { message: 'payouts not set', print: String(payouts[0]) }
  return null
}

function cashProblem(config) {
  if (!Number.isInteger(Number(config.startingPot))) return { message: 'Starting pot must be an integer' }
  const stack = Number(config.effectiveStack)
  if (!(stack > 0)) return { message: 'Effective stack must be positive' }
  if (stack > MAX_POT_OR_STACK) return { message: 'Effective stack is too large' }
  if (!Number.isInteger(stack)) return { message: 'Effective stack is be an integer' }
  return null
}

function sizeProblem(config) {
  const fields = config.donkOption ? [...SIZE_FIELDS, ...DONK_FIELDS] : SIZE_FIELDS
  for (const [key, name] of fields) {
    const { s, valid } = config[`${key}Sanitized`]
    if (!valid) return `${name}: ${s}`
  }
  return null
}

// The lines were made for a tree of one board length; they must all read and
// the length must be known exactly when there are lines.
export function lineProblem(config) {
  const lines = [...splitLines(config.addedLines), ...splitLines(config.removedLines)]
  if (lines.some((line) => formatLineString(line) === INVALID_LINE)) {
    return 'Invalid line found (loaded broken configurations?)'
  }
  const expected = Number(config.expectedBoardLength)
  if (![0, 3, 4, 5].includes(expected) || (expected === 0) !== (lines.length === 0)) {
    return 'Invalid configurations (loaded broken configurations?)'
  }
  return null
}

// -> null when the spot can be built, else {message, print?}: `print` is a
// line for the native console that the build writes before failing.
export function configProblem(ranges, config) {
  if (isEmptyGrid(ranges[0])) return { message: 'Range issue', print: 'range issue' }
  if (isEmptyGrid(ranges[1])) return { message: 'Range issue' }
  if (config.board.length < MIN_BOARD) return { message: 'Board must consist of at least three cards' }
  const money = potProblem(config) ?? (config.usingICM ? icmProblem(config) : cashProblem(config))
  if (money) return money
  const sizes = sizeProblem(config)
  if (sizes) return { message: sizes }
  const threshold = THRESHOLDS.find(([key]) => Number(config[key]) < 0)
  if (threshold) return { message: threshold[1] }
  const expected = Number(config.expectedBoardLength)
  if (expected && expected !== config.board.length) return { message: `Invalid board (expected ${expected} cards)` }
  const lines = lineProblem(config)
  return lines ? { message: lines } : null
}
