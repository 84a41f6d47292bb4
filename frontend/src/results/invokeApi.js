// The commands the results row walks the game with.
import {
  gameActionsAfter,
  gameApplyHistory,
  gameGetChanceReports,
  gameGetResults,
  gamePossibleCards,
  gameTotalBetAmount,
  printToConsole,
} from '../invokes.js'

export const resultCommands = {
  applyHistory: gameApplyHistory,
  getResults: gameGetResults,
  actionsAfter: gameActionsAfter,
  possibleCards: gamePossibleCards,
  totalBetAmount: gameTotalBetAmount,
  chanceReports: gameGetChanceReports,
  printToConsole,
}
