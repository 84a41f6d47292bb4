import { beforeEach, describe, expect, it, vi } from 'vitest'
import { reactive } from 'vue'
import { fake } from './fake-bridge.js'
import { card, trainerApp } from './fake-trainer.js'
import { createHandFlow } from '../src/trainer/handFlow.js'
import { heroOpens } from '../src/trainer/preflopDrill.js'
import { tableState } from '../src/trainer/trainerState.js'
import { cellLabel } from '../src/rangeGrid.js'

vi.mock('../src/bridge.js', async () => (await import('./fake-bridge.js')).bridge)

const HANDS = Array.from({ length: 169 }, (_, i) => cellLabel(Math.floor(i / 13) + 1, (i % 13) + 1))
const SEATS = { HU: ['SB', 'BB'], '6max': ['SB', 'BB', 'UTG', 'HJ', 'CO', 'BTN'] }

// A chart file: every hand folds unless `plays` says otherwise.
const chart = (plays = {}) =>
  JSON.stringify(HANDS.map((type) => ({ type, Allin: 0, Raise: 0, Call: 0, Fold: 100, Range: 1, ...plays[type] })))
const putChart = (path, plays) => fake.files.set(`preflop_ranges_viewer/${path}`, chart(plays))

// The random source: the scripted draws in order, and a failure on any
// draw beyond them.
function draws(values) {
  const left = [...values]
  return () => {
    if (left.length === 0) throw new Error('an unscripted random draw')
    return left.shift()
  }
}
// The draws that deal `cards` to the hero and seat the hero and the villain.
const deal = (cards, hero, villain, table) => {
  const seats = SEATS[table].length
  return [...cards.map((text) => (card(text) + 0.5) / 52), (SEATS[table].indexOf(hero) + 0.5) / seats, (SEATS[table].indexOf(villain) + 0.5) / seats]
}

let app, table
beforeEach(() => {
  app = trainerApp(fake)
  vi.spyOn(console, 'log').mockImplementation(() => {})
})

// A drill hand at `settings` [gameType, table size, stack] with the random
// draws `random`; answers its flow.
function drill([gameType, numPlayers, stackSize], random, villainAlwaysRaise = false) {
  fake.handlers.get_trainer_settings = () => [gameType, numPlayers, stackSize, 'preflop', villainAlwaysRaise]
  table = reactive(tableState(numPlayers, stackSize))
  return createHandFlow(app, table, { sleep: async () => {}, isOnline: () => true, random: draws(random) })
}

const panel = () => table.panelEntries.map((e) => (e.isStreetHeader ? `# ${e.action}` : `${e.position} ${e.action}${e.isHero ? ' *' : ''}`))
const choices = () => Object.fromEntries(table.actionNames.map((name, i) => [name, table.frequencies[i]]))
const choose = (flow, name) => flow.decide(table.actionNames.indexOf(name))

describe('who opens', () => {
  it.each([
    { table: 'HU', hero: 'SB', villain: 'BB', opens: true, why: 'heads-up the small blind opens' },
    { table: 'HU', hero: 'BB', villain: 'SB', opens: false, why: 'heads-up the big blind never opens' },
    { table: '6max', hero: 'UTG', villain: 'BTN', opens: true, why: 'a later seat' },
    { table: '6max', hero: 'BTN', villain: 'UTG', opens: false, why: 'an earlier seat opens first' },
    { table: '6max', hero: 'CO', villain: 'SB', opens: true, why: 'the blinds act after every other seat' },
    { table: '6max', hero: 'SB', villain: 'BTN', opens: false, why: 'the small blind against a seat outside the blinds' },
    { table: '6max', hero: 'SB', villain: 'BB', opens: true, why: 'the small blind against the big blind' },
    { table: '6max', hero: 'BB', villain: 'UTG', opens: false, why: 'the big blind never opens' },
  ])('$why', ({ table: size, hero, villain, opens }) => {
    expect(heroOpens(SEATS[size].indexOf(hero), SEATS[size].indexOf(villain))).toBe(opens)
  })
})

describe('the start of a drill hand', () => {
  it('heads-up: the small blind opens from its chart, no seat is folded', async () => {
    putChart('HU/100bb/SB/RFI.txt', { AKs: { Raise: 80, Fold: 20 } })
    const flow = drill(['Cash', 'HU', '100bb'], deal(['As', 'Ks'], 'SB', 'BB', 'HU'))
    await flow.start()
    expect(table).toMatchObject({
      isPlaying: true,
      isBusy: false,
      heroCards: [card('As'), card('Ks')],
      board: [],
      seatNames: ['SB', 'BB'],
      villainSlot: 1,
      inHand: [true, true],
      heroBet: 0.5,
      villainBet: 1,
      stacks: [99.5, 99],
      lastBets: [0.5, 1],
      pot: 0,
    })
    expect(choices()).toEqual({ Fold: 20, 'Raise 3': 80 })
    expect(panel()).toEqual(['# Preflop'])
    expect(app.stats.trainerGamesPlayed).toBe(1)
    expect(fake.sent('log_session_data')).toEqual([])
  })

  it('heads-up: against the big blind the villain opens and the hero answers from the facing chart', async () => {
    putChart('HU/100bb/SB/BB/FACINGRFI.txt', { '72o': { Call: 33.333, Fold: 66.667 }, AA: { Raise: 100, Fold: 0 } })
    const flow = drill(['Cash', 'HU', '100bb'], deal(['7d', '2c'], 'BB', 'SB', 'HU'))
    await flow.start()
    expect(panel()).toEqual(['# Preflop', 'SB Raise 3'])
    expect(fake.printed()).toContain('Reading from viewer: preflop_ranges_viewer/HU/100bb/SB/BB/FACINGRFI.txt')
    expect(choices()).toEqual({ Fold: 66.67, Call: 33.33, 'Raise 10': 0 })
  })

  // A small blind whose chart only jams: the big blind faces an all-in, and
  // no raise that the facing chart never plays is offered.
  it.each([
    { why: 'a small blind whose chart only jams goes all-in', sbPlays: { AA: { Allin: 100, Fold: 0 } }, panel: 'SB All-in' },
    { why: 'a small blind that raises opens its size', sbPlays: { AA: { Raise: 100, Fold: 0 } }, panel: 'SB Raise 3' },
  ])('tournament 20bb, the hero in the big blind: $why', async ({ sbPlays, panel: opened }) => {
    putChart('6max_mtt/20bb/SB/RFI.txt', sbPlays)
    putChart('6max_mtt/20bb/SB/BB/FACINGRFI.txt', { '72o': { Call: 40, Fold: 60 } })
    const flow = drill(['MTT', '6max', '20bb'], deal(['7d', '2c'], 'BB', 'SB', '6max'))
    await flow.start()
    expect(panel()).toEqual(['# Preflop', opened])
    expect(choices()).toEqual({ Fold: 60, Call: 40 })
  })

  it('seats before both players are folded and the blinds are posted where they sit', async () => {
    putChart('6max/100bb/CO/RFI.txt', {})
    const flow = drill(['Cash', '6max', '100bb'], deal(['Qh', 'Jd'], 'CO', 'BTN', '6max'))
    await flow.start()
    expect(table.seatNames).toEqual(['CO', 'BTN', 'SB', 'BB', 'UTG', 'HJ'])
    expect(table.inHand).toEqual([true, true, true, true, false, false])
    expect(table.lastBets).toEqual([0, 0, 0.5, 1, 0, 0])
    expect(table.heroCards).toEqual([card('Qh'), card('Jd')])
  })

  it('the hero\'s open chart has no stand-in: without it the start fails with no choice offered', async () => {
    const flow = drill(['Cash', '6max', '100bb'], deal(['Qh', 'Jd'], 'CO', 'BTN', '6max'))
    await expect(flow.start()).rejects.toMatch(/cannot read preflop_ranges_viewer\/6max\/100bb\/CO\/RFI.txt/)
    expect(table.actionNames).toEqual([])
    expect(table.isBusy).toBe(false)
  })
})

// Hero UTG against the button at 100bb: open 3, the villain's 3-bet 10, the
// hero's 4-bet 25, the villain's 5-bet all in.
const UTG_VS_BTN = deal(['Ac', 'Ad'], 'UTG', 'BTN', '6max')
function installUtgVsBtn(folder = '6max/100bb') {
  putChart(`${folder}/UTG/RFI.txt`, { AA: { Raise: 100, Fold: 0 } })
  putChart(`${folder}/BTN/UTG/FACING3B.txt`, { AA: { Raise: 90, Call: 10, Fold: 0 } })
  putChart(`${folder}/BTN/UTG/FACING5B.txt`, { AA: { Call: 100, Fold: 0 } })
}

describe('the villain\'s answers', () => {
  it.each([
    // A fold wins the hero the blinds and as much of its open as the big blind matched.
    { u: 0.29, panel: 'BTN Fold', playing: false, pot: 2.5, why: 'below 0.3 it folds' },
    { u: 0.3, panel: 'BTN Call', playing: false, pot: 7.5, why: 'from 0.3 it calls' },
    { u: 0.59, panel: 'BTN Call', playing: false, pot: 7.5, why: 'below 0.6 it still calls' },
    { u: 0.6, panel: 'BTN Raise 10', playing: true, pot: 0, why: 'from 0.6 it 3-bets' },
  ])('$why', async ({ u, panel: last, playing, pot }) => {
    installUtgVsBtn()
    const flow = drill(['Cash', '6max', '100bb'], [...UTG_VS_BTN, u])
    await flow.start()
    await choose(flow, 'Raise 3')
    expect(table.canGoNext).toBe(true)
    await flow.next()
    expect(panel().at(-1)).toBe(last)
    expect(table.isPlaying).toBe(playing)
    expect(table.pot).toBe(pot)
    // the seats between the hero and the villain folded to the open
    expect(table.inHand.slice(1, 3)).toEqual([false, false])
  })

  it('a whole hand: open, 3-bet, 4-bet, the villain\'s jam, and the hero\'s call of it', async () => {
    installUtgVsBtn()
    const flow = drill(['Cash', '6max', '100bb'], [...UTG_VS_BTN, 0.9, 0.9])
    await flow.start()
    await choose(flow, 'Raise 3')
    await flow.next()
    expect(choices()).toEqual({ Fold: 0, Call: 10, 'Raise 25': 90 })
    await choose(flow, 'Raise 25')
    await flow.next()
    // facing the all-in only a call or a fold is left; the call is every play past folding
    expect(choices()).toEqual({ Fold: 0, Call: 100 })
    await choose(flow, 'Call')
    expect(panel()).toEqual(['# Preflop', 'UTG Raise 3 *', 'BTN Raise 10', 'UTG Raise 25 *', 'BTN All-in', 'UTG Call *'])
    expect(table).toMatchObject({ isPlaying: false, canGoNext: false, decided: true, pot: 201.5 })
    expect(table.stacks).toEqual([0, 100, 100, 0, 99.5, 99])
    expect(app.stats.trainerPerfectPlays).toBe(3)
    // a drill hand leaves nothing in the hand history
    expect(app.handHistory).toEqual([])
  })

  it('a villain who always raises 3-bets without a draw, and calls the hero\'s all-in', async () => {
    installUtgVsBtn('6max_mtt/20bb')
    const flow = drill(['MTT', '6max', '20bb'], UTG_VS_BTN, true)
    await flow.start()
    await choose(flow, 'Raise 2')
    await flow.next()
    expect(panel().at(-1)).toBe('BTN Raise 5')
    await choose(flow, 'All-in')
    await flow.next()
    expect(panel().slice(-2)).toEqual(['UTG All-in *', 'BTN Call'])
    expect(table.isPlaying).toBe(false)
  })
})

describe('stack depth decides the hero\'s raise facing a 3-bet', () => {
  it.each([
    { stack: '20bb', threeBet: 'BTN Raise 5', offered: ['Fold', 'Call', 'All-in'], why: 'at 20bb the 4-bet is the stack' },
    { stack: '40bb', threeBet: 'BTN Raise 7', offered: ['Fold', 'Call', 'Raise 17'], why: 'at 40bb the 4-bet is 17' },
  ])('$why', async ({ stack, threeBet, offered }) => {
    installUtgVsBtn(`6max_mtt/${stack}`)
    const flow = drill(['MTT', '6max', stack], [...UTG_VS_BTN, 0.9])
    await flow.start()
    await choose(flow, 'Raise 2')
    await flow.next()
    expect(panel().at(-1)).toBe(threeBet)
    expect(table.actionNames).toEqual(offered)
  })
})

describe('the hero\'s choices that end the hand', () => {
  it('a second click while the first call folds the seats is ignored', async () => {
    putChart('6max/100bb/UTG/BTN/FACINGRFI.txt', { KK: { Call: 60, Raise: 40, Fold: 0 } })
    const flow = drill(['Cash', '6max', '100bb'], deal(['Kc', 'Kd'], 'BTN', 'UTG', '6max'))
    await flow.start()
    await Promise.all([choose(flow, 'Call'), choose(flow, 'Call')])
    expect(app.stats.trainerPerfectPlays + app.stats.trainerGoodPlays).toBe(1)
    expect(panel().filter((line) => line.endsWith('*'))).toEqual(['BTN Call *'])
    expect(table.pot).toBe(7.5)
  })

  it('a choice the chart never plays ends the hand, graded bad', async () => {
    putChart('6max/100bb/UTG/RFI.txt', {})
    const flow = drill(['Cash', '6max', '100bb'], UTG_VS_BTN)
    await flow.start()
    expect(choices()).toEqual({ Fold: 100, 'Raise 3': 0 })
    await choose(flow, 'Raise 3')
    expect(table).toMatchObject({ isPlaying: false, canGoNext: false, decided: true, madeMistake: true })
    expect(app.stats.trainerBadPlays).toBe(1)
  })

  it('a call ends the hand after the seats before the villain fold', async () => {
    putChart('6max/100bb/UTG/BTN/FACINGRFI.txt', { KK: { Call: 60, Raise: 40, Fold: 0 } })
    const flow = drill(['Cash', '6max', '100bb'], deal(['Kc', 'Kd'], 'BTN', 'UTG', '6max'))
    await flow.start()
    // nobody acts before the UTG's open; the seats after it fold to it
    expect(table.inHand).toEqual([true, true, true, true, false, false])
    await choose(flow, 'Call')
    expect(table.inHand).toEqual([true, false, false, true, false, false])
    expect(table.isPlaying).toBe(false)
    expect(table.pot).toBe(7.5)
  })
})

describe('facing charts that cannot be read', () => {
  it('facing a raise leaves only the fold, and says why', async () => {
    const flow = drill(['Cash', '6max', '100bb'], deal(['Kc', 'Kd'], 'BTN', 'UTG', '6max'))
    await flow.start()
    expect(choices()).toEqual({ Fold: 100 })
    expect(fake.printed()).toContain(
      'ERROR: Could not read preflop_ranges_viewer/6max/100bb/UTG/BTN/FACINGRFI.txt: cannot read preflop_ranges_viewer/6max/100bb/UTG/BTN/FACINGRFI.txt',
    )
  })

  it('facing an all-in falls back to even odds', async () => {
    putChart('6max/100bb/UTG/RFI.txt', { AA: { Raise: 100, Fold: 0 } })
    putChart('6max/100bb/BTN/UTG/FACING3B.txt', { AA: { Raise: 100, Fold: 0 } })
    const flow = drill(['Cash', '6max', '100bb'], [...UTG_VS_BTN, 0.9, 0.9])
    await flow.start()
    await choose(flow, 'Raise 3')
    await flow.next()
    await choose(flow, 'Raise 25')
    await flow.next()
    expect(choices()).toEqual({ Fold: 50, Call: 50 })
    expect(fake.printed()).toContain('Could not load preflop_ranges_viewer/6max/100bb/BTN/UTG/FACING5B.txt, using 50/50')
  })
})
