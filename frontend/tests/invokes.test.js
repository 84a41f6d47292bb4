import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fake } from './fake-bridge.js'
import * as invokes from '../src/invokes.js'
import { commandManifest } from './native-driver.js'

vi.mock('../src/bridge.js', async () => (await import('./fake-bridge.js')).bridge)

// The commands the page's contract leaves to other callers.
const NOT_USED_BY_THE_PAGE = [
  'range_raw_data',
  'load_test_trainer_hand',
  'build_coach_prompt',
  'test_backend_error',
  'get_auth_callback_url',
  'check_deep_link_file',
]

const manifest = commandManifest()
const argsOf = Object.fromEntries(manifest.map((row) => [row.name, row.args]))

beforeEach(() => {
  fake.reset()
  vi.spyOn(console, 'log').mockImplementation(() => {})
})

const argsSent = () => {
  const { cmd: _cmd, ...args } = fake.calls.at(-1)
  return args
}

describe('wrappers', () => {
  it('exist for exactly the commands the page uses, one each, sending their argument keys in order', async () => {
    fake.handlers = new Proxy({}, { get: () => () => ({}) })
    // The first value also names every key, for the wrappers taking one object.
    const everyKey = Object.fromEntries(manifest.flatMap((row) => row.args).map((key) => [key, 0]))
    const values = [everyKey, ...Array.from({ length: 39 }, (_, i) => i + 1)]
    for (const wrapper of Object.values(invokes).filter((v) => typeof v === 'function')) {
      await wrapper(...values).catch(() => {})
    }
    const sent = fake.calls.map((call) => call.cmd)
    expect(manifest).toHaveLength(74)
    expect(new Set(sent).size).toBe(sent.length)
    const used = manifest.map((row) => row.name).filter((name) => !NOT_USED_BY_THE_PAGE.includes(name))
    expect(sent.sort()).toEqual(used.sort())
    for (const { cmd, ...args } of fake.calls) {
      expect({ cmd, keys: Object.keys(args) }).toEqual({ cmd, keys: argsOf[cmd] })
    }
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
    { wrapper: 'treeNew', cmd: 'tree_new', count: 28 },
    { wrapper: 'gameInit', cmd: 'game_init', count: 30 },
  ])('$cmd takes its $count keys named, and sends them in order', async ({ wrapper, cmd, count }) => {
    fake.handlers[cmd] = () => null
    const keys = argsOf[cmd]
    expect(keys).toHaveLength(count)
    const named = Object.fromEntries(keys.map((key, i) => [key, i]).reverse())
    await invokes[wrapper](named)
    expect(Object.entries(argsSent())).toEqual(keys.map((key, i) => [key, i]))

    // a key left out (here one spelt as the configuration spells it) is refused before anything is sent
    const { addAllinThreshold: _, ...short } = named
    await expect(invokes[wrapper]({ ...short, addAllInThreshold: 1 })).rejects.toThrow(`${cmd}: missing addAllinThreshold`)
    expect(fake.sent(cmd)).toHaveLength(1)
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
