// One wrapper per native command that the page uses. Parameters follow the
// command's argument keys in order, but for the long lists of the tree and the
// game, which take one object named by those keys; nothing here catches, so a
// rejection (the command's error text) reaches the caller.
import { invoke } from './bridge.js'

function argsOf(keys, values) {
  return Object.fromEntries(keys.map((key, i) => [key, values[i]]))
}

// The named arguments in the command's key order. A missing key is refused
// here: the native side would only name the first one it lacks, after the
// command was sent.
function namedArgsOf(cmd, keys, args) {
  const missing = keys.filter((key) => !Object.hasOwn(args, key))
  if (missing.length > 0) throw new Error(`${cmd}: missing ${missing.join(', ')}`)
  return Object.fromEntries(keys.map((key) => [key, args[key]]))
}

// A command answering a value.
const value =
  (cmd, keys = []) =>
  (...values) =>
    invoke(cmd, argsOf(keys, values))

// A command answering a value, its arguments named.
const valueOfNamed = (cmd, keys) => async (args) => invoke(cmd, namedArgsOf(cmd, keys, args))

// A command answering null: its wrapper returns nothing.
const nothing =
  (cmd, keys = []) =>
  async (...values) => {
    await invoke(cmd, argsOf(keys, values))
  }

export const SIZE_KEYS = [
  'oopFlopBet',
  'oopFlopRaise',
  'oopTurnBet',
  'oopTurnRaise',
  'oopTurnDonk',
  'oopRiverBet',
  'oopRiverRaise',
  'oopRiverDonk',
  'ipFlopBet',
  'ipFlopRaise',
  'ipTurnBet',
  'ipTurnRaise',
  'ipRiverBet',
  'ipRiverRaise',
]
const TREE_TAIL_KEYS = [
  ...SIZE_KEYS,
  'addAllinThreshold',
  'forceAllinThreshold',
  'mergingThreshold',
  'addedLines',
  'removedLines',
  'usingIcm',
  'payoutsIcm',
  'stacksIcm',
  'oopStackIcm',
  'ipStackIcm',
]
export const TREE_NEW_KEYS = ['boardLen', 'startingPot', 'effectiveStack', 'donkOption', ...TREE_TAIL_KEYS]
export const GAME_INIT_KEYS = [
  'board',
  'startingPot',
  'effectiveStack',
  'rakeRate',
  'rakeCap',
  'donkOption',
  ...TREE_TAIL_KEYS,
]

// Shell and pool
export const osName = value('os_name')
export const memory = value('memory')
export const setNumThreads = nothing('set_num_threads', ['numThreads'])

// Ranges
export const rangeNumCombos = value('range_num_combos', ['player'])
export const rangeClear = nothing('range_clear', ['player'])
export const rangeInvert = nothing('range_invert', ['player'])
export const rangeUpdate = nothing('range_update', ['player', 'row', 'col', 'weight'])
export const rangeFromString = value('range_from_string', ['player', 'str'])
export const rangeToString = value('range_to_string', ['player'])
export const rangeGetWeights = value('range_get_weights', ['player'])

// Action tree
export const treeNew = valueOfNamed('tree_new', TREE_NEW_KEYS)
export const treeAddedLines = value('tree_added_lines')
export const treeRemovedLines = value('tree_removed_lines')
export const treeInvalidTerminals = value('tree_invalid_terminals')
export const treeActions = value('tree_actions')
export const treeIsTerminalNode = value('tree_is_terminal_node')
export const treeIsChanceNode = value('tree_is_chance_node')
export const treeBackToRoot = nothing('tree_back_to_root')
export const treeApplyHistory = nothing('tree_apply_history', ['line'])
export const treePlay = value('tree_play', ['action'])
export const treeTotalBetAmount = value('tree_total_bet_amount')
export const treeAddBetAction = nothing('tree_add_bet_action', ['amount', 'isRaise'])
export const treeRemoveCurrentNode = nothing('tree_remove_current_node')
export const treeDeleteAddedLine = nothing('tree_delete_added_line', ['line'])
export const treeDeleteRemovedLine = nothing('tree_delete_removed_line', ['line'])

// Bunching effect
export const bunchingInit = value('bunching_init', ['board'])
export const bunchingClear = nothing('bunching_clear')
export const bunchingProgress = value('bunching_progress')

// Game
export const gameInit = valueOfNamed('game_init', GAME_INIT_KEYS)
export const gamePrivateCards = value('game_private_cards')
export const gameMemoryUsage = value('game_memory_usage')
export const gameMemoryUsageBunching = value('game_memory_usage_bunching')
export const gameAllocateMemory = nothing('game_allocate_memory', ['enableCompression'])
export const gameSetBunching = value('game_set_bunching')
export const gameSolveStep = nothing('game_solve_step', ['currentIteration'])
export const gameExploitability = value('game_exploitability')
export const gameFinalize = nothing('game_finalize')
export const gameApplyHistory = nothing('game_apply_history', ['history'])
export const gameTotalBetAmount = value('game_total_bet_amount', ['append'])
export const gameActionsAfter = value('game_actions_after', ['append'])

// The 52-bit card mask: exact in a double, but JavaScript's bit operators
// stop at 32 bits, so the page gets it as a BigInt.
export async function gamePossibleCards() {
  return BigInt(await invoke('game_possible_cards'))
}

export async function gameGetResults() {
  const r = await invoke('game_get_results')
  return {
    currentPlayer: r.current_player,
    numActions: r.num_actions,
    isEmpty: r.is_empty,
    eqrBase: r.eqr_base,
    weights: r.weights,
    normalizer: r.normalizer,
    equity: r.equity,
    ev: r.ev,
    eqr: r.eqr,
    strategy: r.strategy,
    actionEv: r.action_ev,
  }
}

export async function gameGetChanceReports(append, currentPlayer, numActions) {
  const r = await invoke('game_get_chance_reports', { append, numActions })
  return {
    currentPlayer,
    numActions,
    status: r.status,
    combos: r.combos,
    equity: r.equity,
    ev: r.ev,
    eqr: r.eqr,
    strategy: r.strategy,
  }
}

// Trainer and coach
export const loadTrainerHand = value('load_trainer_hand')
export const restartHand = nothing('restart_hand')

const SETTING_KEYS = ['gameType', 'numPlayers', 'stackSize', 'startFrom', 'villainAlwaysRaise']
const sendTrainerSettings = nothing('set_trainer_settings', SETTING_KEYS)
export async function setTrainerSettings(...values) {
  console.log('set_trainer_settings', argsOf(SETTING_KEYS, values))
  await sendTrainerSettings(...values)
}
export async function getTrainerSettings() {
  const settings = await invoke('get_trainer_settings')
  console.log('get_trainer_settings', settings)
  return settings
}

export const getHandInfo = value('get_hand_info')
export const getTrainerRanges = value('get_trainer_ranges')
export const processNode = value('process_node')
export const processAction = nothing('process_action', ['actionIndex'])
export const getSpotExplanation = value('get_spot_explanation', [
  'handHistory',
  'userAction',
  'solverStrategy',
  'heroRangeBreakdown',
  'villainRangeBreakdown',
])

// Telemetry, reports and version
export const logSessionData = nothing('log_session_data', ['increment'])
export const printToConsole = nothing('print_to_console', ['message'])
export const logEventCommand = nothing('log_event', ['eventType'])
export const logEventWithMetadata = nothing('log_event_with_metadata', ['eventType', 'metadata'])
export const logHistory = nothing('log_history', ['userEmail', 'handJson'])
export const checkVersionUpdate = value('check_version_update')

// Account
export const openClerkSignin = nothing('open_clerk_signin')
export const handleAuthCallback = value('handle_auth_callback', ['token'])
export const signOut = nothing('sign_out')
export const checkAuthStatus = value('check_auth_status')
export const getUserInfo = value('get_user_info')
export const getJwtClaims = value('get_jwt_claims')
export const getRawJwtPayload = value('get_raw_jwt_payload', ['token'])
export const pollAuthToken = value('poll_auth_token')
export const getAuthServerError = value('get_auth_server_error')
export const getCliArgs = value('get_cli_args')
