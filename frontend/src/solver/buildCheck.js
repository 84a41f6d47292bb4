// The run-solver screen's check of the spot before it is built: the first
// broken rule gives the message shown to the user.
import { linesProblem } from '../configChecks.js'
import { gameFieldProblem } from '../gameFieldChecks.js'
import { sizeFieldsProblem } from '../treeArgs.js'

const MIN_BOARD = 3

const THRESHOLDS = [
  ['addAllInThreshold', 'Invalid add all-in threshold'],
  ['forceAllInThreshold', 'Invalid force all-in threshold'],
  ['mergingThreshold', 'Invalid merging threshold'],
]

const isEmptyGrid = (grid) => grid.every((weight) => weight === 0)
const PLAYER_RANGES = ['OOP Range', 'IP Range']

// A refused text stays in its field while the slot keeps the last range it
// took: building then would solve a range the user no longer sees.
function refusedTextProblem(refused) {
  const player = PLAYER_RANGES.findIndex((_, slot) => refused[slot])
  if (player < 0) return null
  return { message: `${PLAYER_RANGES[player]}: its text has an error and is not the range in use` }
}

// The pot, the stacks and the rake or the tournament, as the panel flags them.
function gameField(config) {
  const found = gameFieldProblem(config)
  return found && { message: found.message, ...(found.print && { print: found.print }) }
}

function sizeProblem(config) {
  const message = sizeFieldsProblem(config)
  return message ? { message } : null
}

function thresholdProblem(config) {
  const broken = THRESHOLDS.find(([key]) => Number(config[key]) < 0)
  return broken ? { message: broken[1] } : null
}

function boardLengthProblem(config) {
  const expected = Number(config.expectedBoardLength)
  return expected && expected !== config.board.length ? { message: `Invalid board (expected ${expected} cards)` } : null
}

function lineProblem(config) {
  const message = linesProblem(config)
  return message ? { message } : null
}

// -> null when the spot can be built, else {message, print?}: `print` is a
// line for the native console that the build writes before failing.
// `refusedTexts[slot]`: whether that slot's editor shows a refused text.
export function buildProblem(ranges, config, refusedTexts = []) {
  const refused = refusedTextProblem(refusedTexts)
  if (refused) return refused
  if (isEmptyGrid(ranges[0])) return { message: 'Range issue', print: 'range issue' }
  if (isEmptyGrid(ranges[1])) return { message: 'Range issue' }
  if (config.board.length < MIN_BOARD) return { message: 'Board must consist of at least three cards' }
  return (
    gameField(config) ??
    sizeProblem(config) ??
    thresholdProblem(config) ??
    boardLengthProblem(config) ??
    lineProblem(config)
  )
}
