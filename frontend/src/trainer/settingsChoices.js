// The choices of the trainer's configuration panel: game, table size and
// stack, and the native settings they become.

export const GAMES = ['Cash', 'HU', 'MTT']

export const tablesOf = (game) => ({ Cash: ['6max', '9max'], HU: [], MTT: ['6max'] })[game]

export function stacksOf(game, tableSize) {
  if (game === 'MTT') return ['20bb', '40bb']
  if (game === 'Cash' && tableSize === '6max') return ['50bb', '100bb']
  return ['100bb']
}

// The table and stack a game choice brings.
export const GAME_DEFAULTS = {
  HU: { tableSize: 'HU', stackSize: '100bb' },
  MTT: { tableSize: '6max', stackSize: '20bb' },
  Cash: { tableSize: '6max', stackSize: '100bb' },
}

// The panel's choices from get_trainer_settings.
export function choicesOf([gameType, numPlayers, stackSize, startFrom, villainAlwaysRaise]) {
  const game = gameType === 'MTT' ? 'MTT' : numPlayers === 'HU' ? 'HU' : 'Cash'
  return { game, tableSize: numPlayers, stackSize, startFrom, villainAlwaysRaise: villainAlwaysRaise ?? false }
}

// set_trainer_settings' arguments; heads-up is a cash game.
export const settingsOf = (choices) => [
  choices.game === 'HU' ? 'Cash' : choices.game,
  choices.tableSize,
  choices.stackSize,
  choices.startFrom,
  choices.villainAlwaysRaise,
]
