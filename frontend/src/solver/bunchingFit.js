// Whether prepared bunching tables fit the solve about to start. They are made
// for one flop and for the folded players' ranges of that moment: used on
// another flop, or after a fold range changed, they would remove the cards of
// hands nobody folds now.
import { cardName, sameFlop } from './board.js'

export const FOLD_SLOTS = [2, 3, 4, 5]

// The folded players' grids the tables are made from: the slots that hold
// hands, in slot order, as the native side takes them.
export const filledFoldRanges = (ranges) =>
  FOLD_SLOTS.map((slot) => ranges[slot])
    .filter((grid) => grid.some((percent) => percent !== 0))
    .map((grid) => [...grid])

// The tables were made from `prepared` and the slots now hold something else.
export const foldRangesChanged = (prepared, ranges) =>
  JSON.stringify(prepared) !== JSON.stringify(filledFoldRanges(ranges))

export const STALE_STATUS = 'Out of date: the fold ranges changed since this data was prepared. Run Precomputation again.'

const TURN_OFF = 'run the precomputation again, or turn the bunching effect off.'

// The bunching payoffs are in chips: an ICM spot solved with them would be
// valued as a chip spot while its screens speak of tournament equity.
export const BUNCHING_WITH_ICM =
  'The bunching effect pays chips and cannot value an ICM spot: turn the bunching effect off, or solve the spot without ICM.'

// Why Solve waits for the built `spot`; null when the solve may start. Only a
// solve that uses the tables (bunching on, tables ready) needs them to fit.
export function bunchingSolveProblem({ enabled, flop, foldRanges }, spot, ranges) {
  if (!enabled || flop.length === 0) return null
  if (spot.usingICM) return BUNCHING_WITH_ICM
  if (!sameFlop(flop, spot.board)) {
    return `The bunching data is for the flop ${flop.map(cardName).join(' ')}: ${TURN_OFF}`
  }
  if (foldRangesChanged(foldRanges, ranges)) return `The fold ranges changed since the bunching data was prepared: ${TURN_OFF}`
  return null
}
