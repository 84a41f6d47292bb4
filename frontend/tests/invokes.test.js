import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fake } from './fake-bridge.js'
import * as invokes from '../src/invokes.js'

vi.mock('../src/bridge.js', async () => (await import('./fake-bridge.js')).bridge)

const ALL_COMMANDS = `os_name memory set_num_threads range_num_combos range_clear range_invert
  range_update range_from_string range_to_string range_get_weights range_raw_data tree_new
  tree_added_lines tree_removed_lines tree_invalid_terminals tree_actions tree_is_terminal_node
  tree_is_chance_node tree_back_to_root tree_apply_history tree_play tree_total_bet_amount
  tree_add_bet_action tree_remove_current_node tree_delete_added_line tree_delete_removed_line
  bunching_init bunching_clear bunching_progress game_init game_private_cards game_memory_usage
  game_memory_usage_bunching game_allocate_memory game_set_bunching game_solve_step
  game_exploitability game_finalize game_apply_history game_total_bet_amount game_actions_after
  game_possible_cards game_get_results game_get_chance_reports load_test_trainer_hand
  load_trainer_hand restart_hand set_trainer_settings get_trainer_settings get_hand_info
  get_trainer_ranges process_node process_action build_coach_prompt get_spot_explanation
  log_session_data print_to_console log_event log_event_with_metadata test_backend_error
  log_history check_version_update open_clerk_signin handle_auth_callback sign_out
  check_auth_status get_user_info get_jwt_claims get_raw_jwt_payload poll_auth_token
  get_auth_callback_url check_deep_link_file get_cli_args`.split(/\s+/)
const NOT_USED_BY_THE_PAGE = [
  'range_raw_data',
  'load_test_trainer_hand',
  'build_coach_prompt',
  'test_backend_error',
  'get_auth_callback_url',
  'check_deep_link_file',
]

const SIZES = `oopFlopBet oopFlopRaise oopTurnBet oopTurnRaise oopTurnDonk oopRiverBet oopRiverRaise
  oopRiverDonk ipFlopBet ipFlopRaise ipTurnBet ipTurnRaise ipRiverBet ipRiverRaise`.split(/\s+/)
const TREE_TAIL = [
  ...SIZES,
  ...'addAllinThreshold forceAllinThreshold mergingThreshold addedLines removedLines'.split(' '),
  ...'usingIcm payoutsIcm stacksIcm oopStackIcm ipStackIcm'.split(' '),
]

beforeEach(() => {
  fake.reset()
  vi.spyOn(console, 'log').mockImplementation(() => {})
})

const argsSent = () => {
  const { cmd: _cmd, ...args } = fake.calls.at(-1)
  return args
}

describe('wrappers', () => {
  it('exist for exactly the commands the page uses, one each', async () => {
    fake.handlers = new Proxy({}, { get: () => () => ({}) })
    for (const wrapper of Object.values(invokes).filter((v) => typeof v === 'function')) {
      await wrapper().catch(() => {})
    }
    const sent = fake.calls.map((call) => call.cmd)
    expect(ALL_COMMANDS).toHaveLength(73)
    expect(new Set(sent).size).toBe(sent.length)
    expect(sent.sort()).toEqual(ALL_COMMANDS.filter((c) => !NOT_USED_BY_THE_PAGE.includes(c)).sort())
  })

  it.each([
    {
      call: () => invokes.rangeUpdate(1, 12, 0, 37.5),
      cmd: 'range_update',
      args: { player: 1, row: 12, col: 0, weight: 37.5 },
    },
    {
      call: () => invokes.rangeFromString(0, 'AA,KK+'),
      cmd: 'range_from_string',
      args: { player: 0, str: 'AA,KK+' },
      answer: 'Invalid range: KK+',
    },
    {
      call: () => invokes.gameTotalBetAmount([0, -1]),
      cmd: 'game_total_bet_amount',
      args: { append: [0, -1] },
      answer: [10, 20],
    },
    { call: () => invokes.gameSolveStep(7), cmd: 'game_solve_step', args: { currentIteration: 7 } },
    { call: () => invokes.treeAddBetAction(50, true), cmd: 'tree_add_bet_action', args: { amount: 50, isRaise: true } },
    {
      call: () => invokes.logEventWithMetadata('ERROR', '{}'),
      cmd: 'log_event_with_metadata',
      args: { eventType: 'ERROR', metadata: '{}' },
    },
    { call: () => invokes.logEventCommand('APP_OPEN'), cmd: 'log_event', args: { eventType: 'APP_OPEN' } },
    {
      call: () => invokes.setTrainerSettings('Cash', '6max', '100bb', 'flop', false),
      cmd: 'set_trainer_settings',
      args: { gameType: 'Cash', numPlayers: '6max', stackSize: '100bb', startFrom: 'flop', villainAlwaysRaise: false },
    },
  ])('$cmd sends its argument keys', async ({ call, cmd, args, answer = null }) => {
    fake.handlers[cmd] = () => answer
    // a null answer means "no value": its wrapper returns nothing
    await expect(call()).resolves.toEqual(answer ?? undefined)
    expect(fake.calls.at(-1).cmd).toBe(cmd)
    expect(argsSent()).toEqual(args)
  })

  it.each([
    { wrapper: 'treeNew', cmd: 'tree_new', keys: ['boardLen', 'startingPot', 'effectiveStack', 'donkOption', ...TREE_TAIL] },
    {
      wrapper: 'gameInit',
      cmd: 'game_init',
      keys: ['board', 'startingPot', 'effectiveStack', 'rakeRate', 'rakeCap', 'donkOption', ...TREE_TAIL],
    },
  ])('$cmd takes its $keys.length keys in order', async ({ wrapper, cmd, keys }) => {
    fake.handlers[cmd] = () => null
    const values = keys.map((_, i) => i)
    await invokes[wrapper](...values)
    expect(Object.entries(argsSent())).toEqual(keys.map((key, i) => [key, i]))
  })

  it('game_possible_cards answers a BigInt holding every bit of the 52-bit mask', async () => {
    const mask = 2 ** 51 + 2 ** 40 + 1
    fake.handlers.game_possible_cards = () => mask
    const cards = await invokes.gamePossibleCards()
    expect(typeof cards).toBe('bigint')
    expect(cards).toBe((1n << 51n) | (1n << 40n) | 1n)
  })

  it('game_get_results answers the page record with camel-case keys', async () => {
    fake.handlers.game_get_results = () => ({
      current_player: 'oop',
      num_actions: 3,
      is_empty: 2,
      eqr_base: [10, 20],
      weights: [[1], [2]],
      normalizer: [[3], [4]],
      equity: [[0.5], [0.5]],
      ev: [[1.5], [2.5]],
      eqr: [[1], [1]],
      strategy: [0.2, 0.8],
      action_ev: [0.1, 0.9],
    })
    expect(await invokes.gameGetResults()).toEqual({
      currentPlayer: 'oop',
      numActions: 3,
      isEmpty: 2,
      eqrBase: [10, 20],
      weights: [[1], [2]],
      normalizer: [[3], [4]],
      equity: [[0.5], [0.5]],
      ev: [[1.5], [2.5]],
      eqr: [[1], [1]],
      strategy: [0.2, 0.8],
      actionEv: [0.1, 0.9],
    })
  })

  it('game_get_chance_reports sends only the append list and the action count', async () => {
    const reply = { status: [2], combos: [[1]], equity: [[0.4]], ev: [[3]], eqr: [[0.9]], strategy: [1] }
    fake.handlers.game_get_chance_reports = () => reply
    const reports = await invokes.gameGetChanceReports([4, -1], 'ip', 2)
    expect(argsSent()).toEqual({ append: [4, -1], numActions: 2 })
    expect(reports).toEqual({ currentPlayer: 'ip', numActions: 2, ...reply })
  })

  it('lets a rejection reach the caller', async () => {
    fake.handlers.range_update = () => {
      throw 'invalid value: integer `300`, expected u8'
    }
    await expect(invokes.rangeUpdate(0, 300, 0, 1)).rejects.toBe('invalid value: integer `300`, expected u8')
  })
})
