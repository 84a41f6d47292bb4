import { beforeEach, describe, expect, it, vi } from 'vitest'
import { reactive } from 'vue'
import { fake } from './fake-bridge.js'
import { card, installTrainerHand, trainerApp } from './fake-trainer.js'
import { FLOP, HAND, HERO, VILLAIN } from './sample-trainer-hand.js'
import { createPostflopHand } from '../src/trainer/postflopHand.js'
import { tableState } from '../src/trainer/trainerState.js'

vi.mock('../src/bridge.js', async () => (await import('./fake-bridge.js')).bridge)

let app, table, hand
beforeEach(() => {
  app = trainerApp(fake)
  installTrainerHand(fake, HAND)
  table = reactive(tableState())
  hand = createPostflopHand(app, table, {
    settle: (promise) => promise,
    sleep: async () => {},
    record: (action) => table.recordedActions.push(action),
  })
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

const panel = () => table.panelEntries.map((e) => (e.isStreetHeader ? `# ${e.action}` : `${e.position} ${e.action}${e.isHero ? ' *' : ''}`))
const actionsSent = () => fake.sent('process_action').map((call) => call.actionIndex)

describe('setting the table from the loaded hand', () => {
  // get_hand_info answers [flop, OOP hand, IP hand, hero seat, villain seat, stack, pot].
  it.each([
    {
      why: 'the hero in position gets the in-position hand',
      gameType: 'Cash',
      info: [FLOP, VILLAIN, HERO, 5, 1, 97, 6],
      table: { heroIsOop: false, heroCards: HERO, villainCards: VILLAIN, villainSlot: 2, pot: 6 },
      seats: ['BTN', 'SB', 'BB', 'UTG', 'HJ', 'CO'],
      stacks: [97, 100, 97, 100, 100, 100],
      preflop: ['BTN Raise 3 *', 'BB Call'],
    },
    {
      why: 'the hero out of position gets the out-of-position hand',
      gameType: 'Cash',
      info: [FLOP, HERO, VILLAIN, 1, 5, 97, 6],
      table: { heroIsOop: true, heroCards: HERO, villainCards: VILLAIN, villainSlot: 4, pot: 6 },
      seats: ['BB', 'UTG', 'HJ', 'CO', 'BTN', 'SB'],
      stacks: [97, 100, 100, 100, 97, 100],
      preflop: ['BTN Raise 3', 'BB Call *'],
    },
    {
      why: 'a tournament pot shows 1 more; the seats out of the hand keep the table\'s stack',
      gameType: 'MTT',
      stackSize: '20bb',
      info: [FLOP, VILLAIN, HERO, 5, 1, 97, 6],
      table: { heroIsOop: false, villainSlot: 2, pot: 7 },
      seats: ['BTN', 'SB', 'BB', 'UTG', 'HJ', 'CO'],
      stacks: [97, 20, 97, 20, 20, 20],
      preflop: ['BTN Raise 2 *', 'BB Call'],
    },
  ])('$why', async ({ gameType, stackSize = '100bb', info, table: expected, seats, stacks, preflop }) => {
    installTrainerHand(fake, { ...HAND, info })
    Object.assign(table, tableState('6max', stackSize), { gameType })
    await hand.start()
    expect(fake.sent('log_session_data')).toEqual([{ cmd: 'log_session_data', increment: 'TrainerPlays' }])
    expect(table).toMatchObject({ ...expected, isPlaying: true, preflopLine: 'SRP', street: 'flop', board: FLOP })
    expect(table.seatNames).toEqual(seats)
    expect(table.stacks).toEqual(stacks)
    // only the hero and the villain are left in the hand
    expect(table.inHand.flatMap((inHand, slot) => (inHand ? [slot] : []))).toEqual([0, expected.villainSlot])
    expect(panel()).toEqual(['# Preflop', ...preflop, '# Flop  A♥ K♦ 7♣'])
  })
})

describe('walking the hand', () => {
  it('plays the villain and the cards up to each decision of the hero, and records the hand at its end', async () => {
    await hand.start()
    await hand.continueHand()
    expect(table.actionNames).toEqual(['Check', 'Bet 10'])
    expect(table.results).toMatchObject({ currentPlayer: 'ip', strategy: [0.2, 0.8, 0.8, 0.2] })
    expect(table.selectedSpot.actions.map((a) => a.name)).toEqual(['Check', 'Bet 10'])

    await hand.heroDecided(1)
    expect(table.canGoNext).toBe(true)
    await hand.continueHand()
    expect(table).toMatchObject({ street: 'turn', board: [...FLOP, card('2s')], villainBet: 20, actionNames: ['Fold', 'Call', 'Raise 60'] })
    // the turn's nodes carry no results: the ranges stand in
    expect(table.results).toMatchObject({ currentPlayer: 'ip', numActions: 0, weights: [[1], [1]] })

    await hand.heroDecided(0)
    await hand.continueHand()
    expect(table).toMatchObject({ isPlaying: false, actionNames: [], shownVillainCards: VILLAIN })
    expect(panel().slice(4)).toEqual(['BB Check', 'BB Call', '# Turn  2♠', 'BB Bet 20'])
    // the villain's check, the hero's bet, the villain's call, the turn card, the villain's bet, the hero's fold
    expect(actionsSent()).toEqual([0, 1, 0, 0, 0, 0])
    const [entry] = app.handHistory
    expect(entry).toMatchObject({ heroHand: 'A♠Q♠', position: 'BTN', gameType: 'Cash', madeMistake: false })
    expect(entry.actions.map((a) => [a.street, a.actor, a.action])).toEqual([
      ['flop', 'villain', 'check'],
      ['flop', 'villain', 'call'],
      ['turn', 'villain', 'bet 20'],
    ])
  })

  // The upload of a signed-in user's hand answers only once the maker has it:
  // the hand is over before that.
  it('ends the hand while its upload to the maker is still under way', async () => {
    app.userEmail = 'ada@example.com'
    fake.handlers.log_history = () => new Promise(() => {})
    await hand.start()
    for (const choice of [1, 0]) {
      await hand.continueHand()
      await hand.heroDecided(choice)
    }
    await hand.continueHand()
    expect(table.isPlaying).toBe(false)
    expect(fake.sent('log_history')).toHaveLength(1)
    expect(app.handHistory).toHaveLength(1)
  })

  it('ranges that cannot be read are printed and ignored', async () => {
    await hand.start()
    await hand.continueHand()
    fake.handlers.get_trainer_ranges = () => {
      throw 'no hand'
    }
    await hand.heroDecided(1)
    await hand.continueHand()
    expect(table.actionNames).toEqual(['Fold', 'Call', 'Raise 60'])
    expect(console.error).toHaveBeenCalledWith('get_trainer_ranges failed:', 'no hand')
  })

  it('Restart deals the same hand again from its root', async () => {
    await hand.start()
    await hand.continueHand()
    await hand.heroDecided(1)
    await hand.continueHand()
    await hand.restart()
    expect(fake.sent('restart_hand')).toHaveLength(1)
    expect(fake.sent('load_trainer_hand')).toHaveLength(1)
    expect(table).toMatchObject({ board: FLOP, heroBet: 0, villainBet: 0, decided: false, pot: 6 })
    await hand.continueHand()
    expect(table.actionNames).toEqual(['Check', 'Bet 10'])
  })

  it('ends where the hand stops being settled', async () => {
    // The table taken by another hand after the hero's bet went out.
    let taken = false
    hand = createPostflopHand(app, table, {
      settle: async (promise) => {
        const value = await promise
        if (taken) throw new Error('abandoned')
        return value
      },
      sleep: async () => {},
      record: () => {},
    })
    await hand.start()
    await hand.continueHand()
    taken = true
    await expect(hand.heroDecided(1)).rejects.toThrow('abandoned')
    expect(table.canGoNext).toBe(false)
    await expect(hand.continueHand()).rejects.toThrow('abandoned')
    expect(actionsSent()).toEqual([0, 1])
    expect(table.board).toEqual(FLOP)
  })
})
