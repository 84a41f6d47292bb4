import { beforeEach, describe, expect, it, vi } from 'vitest'
import { reactive } from 'vue'
import { fake } from './fake-bridge.js'
import { card, installTrainerHand, node, trainerApp } from './fake-trainer.js'
import { END, FLOP, HAND, HERO, VILLAIN } from './sample-trainer-hand.js'
import { createHandFlow } from '../src/trainer/handFlow.js'
import { tableState } from '../src/trainer/trainerState.js'

vi.mock('../src/bridge.js', async () => (await import('./fake-bridge.js')).bridge)

let app, table, flow, online
beforeEach(() => {
  app = trainerApp(fake)
  installTrainerHand(fake, HAND)
  online = true
  table = reactive(tableState())
  flow = createHandFlow(app, table, { sleep: async () => {}, isOnline: () => online })
  vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'log').mockImplementation(() => {})
})

const panel = () => table.panelEntries.map((e) => (e.isStreetHeader ? `# ${e.action}` : `${e.position} ${e.action}${e.isHero ? ' *' : ''}`))
const byIndex = (name) => table.actionNames.indexOf(name)

describe('a postflop hand', () => {
  it('Start sets the table from the hand and runs to the hero\'s first decision', async () => {
    await flow.start()
    expect(fake.sent('log_event').map((c) => c.eventType)).toEqual(['TRAINER_PLAY'])
    expect(fake.sent('log_session_data')).toEqual([{ cmd: 'log_session_data', increment: 'TrainerPlays' }])
    expect(app.stats.trainerGamesPlayed).toBe(1)
    expect(JSON.parse(localStorage.getItem('varnelStats')).trainerGamesPlayed).toBe(1)
    expect(table).toMatchObject({
      isPlaying: true,
      isBusy: false,
      preflopLine: 'SRP',
      board: FLOP,
      heroIsOop: false,
      heroCards: HERO,
      villainCards: VILLAIN,
      villainSlot: 2,
      seatNames: ['BTN', 'SB', 'BB', 'UTG', 'HJ', 'CO'],
      inHand: [true, false, true, false, false, false],
      stacks: [97, 100, 97, 100, 100, 100],
      pot: 6,
      street: 'flop',
      actionNames: ['Check', 'Bet 10'],
      frequencies: [40, 60],
      evs: [3.1, 3.46],
      lastBets: [0, 0, -1, 0, 0, 0],
    })
    expect(panel()).toEqual(['# Preflop', 'BTN Raise 3 *', 'BB Call', '# Flop  A♥ K♦ 7♣', 'BB Check'])
    expect(table.selectedSpot.actions.map((a) => [a.name, a.color])).toEqual([
      ['Check', '#02d951'],
      ['Bet 10', '#f76565'],
    ])
    expect(table.results).toMatchObject({ currentPlayer: 'ip', numActions: 2, strategy: [0.2, 0.8, 0.8, 0.2] })
    // the villain's check before it carried no results: the ranges stood in
    expect(fake.sent('get_trainer_ranges')).toHaveLength(1)
  })

  it('plays to the end: scoring, the table, "N/A" after a mistake, and the recorded hand', async () => {
    await flow.start()
    await flow.decide(byIndex('Bet 10'))
    expect(table).toMatchObject({ decided: true, canGoNext: true, selectedIndex: 1, madeMistake: false, heroBet: 10 })
    expect(table.userActionText).toBe('Bet 10')
    expect(table.solverStrategyText).toBe('Check: 40% (EV: 3.1), Bet 10: 60% (EV: 3.46)')
    expect(table.heroBreakdownText).toMatch(/^Set: 66\.7% \[Check 20\.0%, Bet 10 80\.0%\]\nOther Pair: 33\.3% /)
    expect(table.villainBreakdownText).toBe('Set: 50.0%\nDraws: 50.0%')
    expect(fake.sent('process_action').at(-1).actionIndex).toBe(1)

    await flow.next()
    // The villain called, the turn came, the villain bets: ranges without results.
    expect(table.board).toEqual([...FLOP, card('2s')])
    expect(table.pot).toBe(26)
    expect(table.stacks[0]).toBe(87)
    expect(table.villainBet).toBe(20)
    expect(table.results).toMatchObject({ currentPlayer: 'ip', numActions: 0, weights: [[1], [1]] })
    expect(table.hideFeedback).toBe(false)

    await flow.decide(byIndex('Raise 60'))
    expect(table.madeMistake).toBe(true)
    expect(table.stacks[0]).toBe(27)
    await flow.next()
    expect(table.hideFeedback).toBe(true)
    expect(table.street).toBe('river')
    expect(table.pot).toBe(146)
    await flow.decide(byIndex('Check'))
    await flow.next()

    expect(table.isPlaying).toBe(false)
    expect(table.shownVillainCards).toEqual(VILLAIN)
    expect(panel().slice(5)).toEqual([
      'BTN Bet 10 *',
      'BB Call',
      '# Turn  2♠',
      'BB Bet 20',
      'BTN Raise 60 *',
      'BB Call',
      '# River  8♣',
      'BB Check',
      'BTN Check *',
    ])
    expect(app.stats).toMatchObject({ trainerPerfectPlays: 2, trainerBadPlays: 1, trainerGoodPlays: 0, trainerOkPlays: 0 })
    const [entry] = app.handHistory
    expect(entry).toMatchObject({ heroHand: 'A♠Q♠', position: 'BTN', gameType: 'Cash', stackSize: '100bb', madeMistake: true })
    expect(entry.board).toEqual(['A♥', 'K♦', '7♣', '2♠', '8♣'])
    expect(entry.actions.map((a) => [a.street, a.actor, a.action, a.qelFreq, a.quality])).toEqual([
      ['flop', 'villain', 'check', -1, undefined],
      ['flop', 'hero', 'Bet 10', 60, 'perfect'],
      ['flop', 'villain', 'call', -1, undefined],
      ['turn', 'villain', 'bet 20', -1, undefined],
      ['turn', 'hero', 'Raise 60', -2, 'bad'],
      ['turn', 'villain', 'call', -1, undefined],
      ['river', 'villain', 'check', -1, undefined],
      ['river', 'hero', 'Check', 50, 'perfect'],
    ])
    expect(JSON.parse(localStorage.getItem('varnelHandHistory'))).toEqual(app.handHistory)
  })

  it('Restart replays the hand from its root with a fresh panel and record', async () => {
    await flow.start()
    await flow.decide(1)
    await flow.next()
    await flow.decide(byIndex('Raise 60'))
    await flow.restart()
    expect(table).toMatchObject({ madeMistake: false, hideFeedback: false, canGoNext: false, decided: false, street: 'flop', board: FLOP, pot: 6 })
    expect(panel()).toEqual(['# Preflop', 'BTN Raise 3 *', 'BB Call', '# Flop  A♥ K♦ 7♣', 'BB Check'])
    expect(table.recordedActions.map((a) => a.action)).toEqual(['check'])
    await flow.decide(0)
    await flow.next()
    expect(table.isPlaying).toBe(false)
    expect(app.handHistory[0].actions.map((a) => a.action)).toEqual(['check', 'Check'])
  })

  it('freeplay records nothing but still counts', async () => {
    app.isFreeplayMode = true
    await flow.start()
    await flow.decide(0)
    await flow.next()
    expect(table.isPlaying).toBe(false)
    expect(app.handHistory).toEqual([])
    expect(app.stats.trainerPerfectPlays).toBe(0)
    expect(app.stats.trainerGoodPlays).toBe(1)
  })

  it('Stop empties the table and keeps its settings', async () => {
    await flow.start()
    flow.stop()
    expect(table).toMatchObject({ isPlaying: false, board: [], pot: 0, villainSlot: -1, actionNames: [], panelEntries: [], numPlayers: '6max', gameType: 'Cash' })
    expect(table.seatNames).toEqual(['SB', 'BB', 'UTG', 'HJ', 'CO', 'BTN'])
    expect(table.stacks).toEqual([100, 100, 100, 100, 100, 100])
  })

  it('a tournament hand shows the pot plus 1; a table size change resets the seats', async () => {
    installTrainerHand(fake, { ...HAND, settings: ['MTT', '6max', '20bb', 'flop', false] })
    flow.setStackSize('20bb')
    await flow.start()
    expect(table.pot).toBe(7)
    expect(table.stacks).toEqual([97, 20, 97, 20, 20, 20])
    flow.setTableSize('9max')
    expect(table.seatNames).toHaveLength(9)
    expect(table.isPlaying).toBe(false)
  })
})

// A pause that holds every step until released, for clicks that land
// while a decision's course is still running.
function heldPauses() {
  let release = () => {}
  let held = null
  return {
    sleep: () => held ?? Promise.resolve(),
    hold() {
      held = new Promise((done) => (release = done))
    },
    release() {
      held = null
      release()
    },
  }
}

// To the turn, where the hero faces the villain's bet of 20.
async function toTheTurn(flow) {
  await flow.start()
  await flow.decide(byIndex('Bet 10'))
  await flow.next()
}

describe('a decision is taken once', () => {
  it.each([
    { choice: 'Check', turn: false, why: 'a check, whose course only waits for the action to be sent' },
    { choice: 'Call', turn: true, why: 'a call, whose course pauses before the action is sent' },
  ])('a second click during $why is ignored', async ({ choice, turn }) => {
    if (turn) await toTheTurn(flow)
    else await flow.start()
    const sent = fake.sent('process_action').length
    const plays = () => ['trainerPerfectPlays', 'trainerGoodPlays', 'trainerOkPlays', 'trainerBadPlays'].reduce((n, key) => n + app.stats[key], 0)
    const before = { plays: plays(), recorded: table.recordedActions.length, panel: table.panelEntries.length, stack: table.stacks[0] }
    const first = flow.decide(byIndex(choice))
    // the buttons are disabled before the first click's course has gone anywhere
    expect(table.decided).toBe(true)
    await Promise.all([first, flow.decide(byIndex(choice))])
    expect(fake.sent('process_action').slice(sent)).toEqual([{ cmd: 'process_action', actionIndex: byIndex(choice) }])
    expect(plays()).toBe(before.plays + 1)
    expect(table.recordedActions).toHaveLength(before.recorded + 1)
    expect(table.panelEntries).toHaveLength(before.panel + 1)
    if (turn) expect(table.stacks[0]).toBe(before.stack - 20)
    // and the hand goes on from the one action: the villain's next move is not skipped
    await flow.next()
    expect(table.street).toBe(turn ? 'river' : 'flop')
    expect(table.panelEntries.at(-1)).toMatchObject(turn ? { position: 'BB', action: 'Check' } : { action: 'Check', isHero: true })
  })

  it('a second Next while the first one runs is ignored', async () => {
    await flow.start()
    await flow.decide(byIndex('Bet 10'))
    await Promise.all([flow.next(), flow.next()])
    expect(table.board).toHaveLength(4)
    expect(table.actionNames).toEqual(['Fold', 'Call', 'Raise 60'])
    // the villain's check, the hero's bet, the villain's call, the turn card, the villain's bet
    expect(fake.sent('process_action').map((c) => c.actionIndex)).toEqual([0, 1, 0, 0, 0])
  })
})

describe('a hand that left the table', () => {
  // Each interruption lands while the hero's call pauses on the turn.
  it.each([
    {
      why: 'Stop leaves a stopped table: no Next, no Explain, nothing sent',
      interrupt: (flow) => flow.stop(),
      table: { isPlaying: false, decided: false, canGoNext: false, board: [], panelEntries: [] },
      sent: [],
    },
    {
      why: 'Restart plays the hand from its root, untouched by the old call',
      interrupt: (flow) => flow.restart(),
      table: { isPlaying: true, decided: false, canGoNext: false, board: FLOP, actionNames: ['Check', 'Bet 10'] },
      sent: [0],
    },
    {
      why: 'Stop and a new Start play the new hand, untouched by the old call',
      interrupt: async (flow) => {
        flow.stop()
        await flow.start()
      },
      table: { isPlaying: true, decided: false, canGoNext: false, board: FLOP, actionNames: ['Check', 'Bet 10'] },
      sent: [0],
    },
  ])('$why', async ({ interrupt, table: expected, sent }) => {
    const pauses = heldPauses()
    flow = createHandFlow(app, table, { sleep: pauses.sleep, isOnline: () => true })
    await toTheTurn(flow)
    const before = fake.sent('process_action').length
    pauses.hold()
    const calling = flow.decide(byIndex('Call'))
    const interrupting = interrupt(flow)
    pauses.release()
    await Promise.all([calling, interrupting])
    expect(table).toMatchObject({ ...expected, isBusy: false })
    expect(fake.sent('process_action').slice(before).map((c) => c.actionIndex)).toEqual(sent)
    expect(app.handHistory).toEqual([])
  })
})

describe('the end of a hand after an all-in and a fold', () => {
  it('settles the pot and the stacks, and keeps the hand\'s log', async () => {
    // The villain bets 5, the hero shoves, the villain folds.
    installTrainerHand(fake, {
      ...HAND,
      root: node({
        villain: 'Bet 5',
        children: [node({ names: ['Fold', 'Call', 'All In 97'], freqs: [0.2, 0.3, 0.5], evs: [0, 1, 2], children: [END, END, node({ villain: 'Fold', children: [END] })] })],
      }),
    })
    await flow.start()
    await flow.decide(byIndex('All In 97'))
    await flow.next()
    expect(table.isPlaying).toBe(false)
    // the villain's 5 and as much of the shove are won; the rest of the shove comes back
    expect({ pot: table.pot, stacks: [table.stacks[0], table.stacks[table.villainSlot]], heroBet: table.heroBet }).toEqual({
      pot: 16,
      stacks: [92, 92],
      heroBet: 0,
    })
    expect(panel().slice(-3)).toEqual(['BB Bet 5', 'BTN All In 97 *', 'BB Fold'])
  })
})

describe('failures and the connection', () => {
  it('without a connection Start, Next and Restart go to the Offline screen', async () => {
    online = false
    await flow.start()
    expect(app).toMatchObject({ navView: 'offline', online: false })
    expect(fake.sent('load_trainer_hand')).toHaveLength(0)
    online = true
    app.navView = 'trainer'
    await flow.start()
    online = false
    await flow.next()
    expect(app.navView).toBe('offline')
    await flow.restart()
    expect(fake.sent('restart_hand')).toHaveLength(0)
  })

  // Counting a hand and reporting its start are no part of it: the hand is
  // dealt whatever they do, and a failure is only logged.
  it.each([
    { command: 'log_session_data', answer: () => Promise.reject('Failed to connect to varnel.example'), logged: ['log_session_data failed:', 'Failed to connect to varnel.example'] },
    { command: 'log_session_data', answer: () => new Promise(() => {}), logged: null },
    { command: 'log_event', answer: () => Promise.reject('telemetry down'), logged: ['Failed to log event TRAINER_PLAY:', 'telemetry down'] },
    { command: 'log_event', answer: () => new Promise(() => {}), logged: null },
  ])('$command failing or never answering does not hold up the hand', async ({ command, answer, logged }) => {
    fake.handlers[command] = answer
    await flow.start()
    expect(table).toMatchObject({ isPlaying: true, isBusy: false, board: FLOP })
    expect(table.actionNames.length).toBeGreaterThan(0)
    if (logged) expect(console.error).toHaveBeenCalledWith(...logged)
  })

  it('a rejected step leaves the table as it was and not busy', async () => {
    await flow.start()
    fake.handlers.process_node = () => {
      throw 'nodeState poisoned'
    }
    await flow.decide(0)
    await expect(flow.next()).rejects.toBe('nodeState poisoned')
    expect(table).toMatchObject({ isBusy: false, isPlaying: true, board: FLOP })
  })
})

describe('folding seats', () => {
  it.each([
    { before: true, folded: [1], why: 'the seats before the villain' },
    { before: false, folded: [3, 4, 5], why: 'the seats after the villain' },
  ])('$why fold one by one', async ({ before, folded }) => {
    await flow.start()
    table.inHand = table.inHand.map(() => true)
    const seen = []
    const steps = createHandFlow(app, table, {
      sleep: async () => seen.push(table.inHand.map((x, slot) => (x ? null : slot)).filter((x) => x !== null)),
    })
    await steps.foldSeats(before)
    expect(seen.at(-1)).toEqual(folded)
    expect(seen).toHaveLength(folded.length)
    expect(table.isAnimating).toBe(false)
  })
})
