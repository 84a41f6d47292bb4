// A trainer hand from Start to its end. Postflop the table is set up from the
// loaded hand, then node after node the villain acts, cards are dealt and the
// hero decides, each decision scored against the solution and recorded; in
// preflop mode the preflop drill (preflopDrill.js) deals and runs the hand.
// All screen state lives in `table` (see trainerState.js); every command's
// rejection reaches the caller with the table as it was. Each hand is tagged
// (handTag.js): what a hand's course would do after Stop, Restart or a new
// Start has taken the table is dropped.
import { BaseDir, fs } from '../bridge.js'
import {
  getHandInfo,
  getTrainerRanges,
  getTrainerSettings,
  loadTrainerHand,
  logSessionData,
  processAction,
  processNode as processNodeCommand,
  restartHand,
} from '../invokes.js'
import { printNative } from '../nativeConsole.js'
import { logEvent } from '../reporting.js'
import { countStat } from '../statistics.js'
import { actionEntry, boardHeader, preflopHistory } from './handPanel.js'
import { heroAction, recordHand, villainAction } from './handRecords.js'
import { createHandTag, unlessAbandoned } from './handTag.js'
import { createPreflopDrill } from './preflopDrill.js'
import { heroChoices, heroSpot, nodeResults, rangeResults, readNode, solverStrategyText } from './nodeData.js'
import { buildRangeBreakdown } from './rangeBreakdown.js'
import { QUALITY_COUNTERS, scorePlayQuality } from './scoring.js'
import {
  heroIsOutOfPosition,
  rotatedSeatNames,
  SEAT_NAMES,
  seatCountOf,
  slotOfSeat,
  stackDepthOf,
} from './seats.js'
import { applyTableAction } from './table.js'
import { tableState } from './trainerState.js'

const ACTION_PAUSE_MS = 500
const NEXT_PAUSE_MS = 250
const FOLD_STEP_MS = 300
const NO_CARD = -1
const STREET_OF_BOARD = { 4: 'turn', 5: 'river' }
const HEADER_OF_STREET = { turn: 'Turn', river: 'River' }

const defaultSleep = (ms) => new Promise((done) => setTimeout(done, ms))
const readResource = (path) => fs.readTextFile(path, BaseDir.Resource)

// `options.sleep(ms)` pauses between steps; `options.isOnline()` tells
// whether the browser has a connection; the preflop drill draws from
// `options.random()` and reads its charts with `options.readChart(path)`.
export function createHandFlow(
  app,
  table,
  { sleep = defaultSleep, isOnline = () => navigator.onLine, random = Math.random, readChart = readResource } = {},
) {
  const depth = () => stackDepthOf(table.stackSize)
  const seatCount = () => seatCountOf(table.numPlayers)
  const clearBets = () => {
    table.heroBet = 0
    table.villainBet = 0
    table.lastBets = table.lastBets.map(() => 0)
  }

  const hand = createHandTag()
  const settle = (promise) => hand.settle(promise)
  const pause = (ms) => settle(sleep(ms))

  const drill = createPreflopDrill(table, {
    sleep: pause,
    random,
    readChart: (path) => settle(readChart(path)),
    print: (line) => settle(printNative(line)),
    foldSeats,
  })

  // A table that another hand has taken keeps that hand's busy mark.
  async function whileBusy(work) {
    const tag = hand.current()
    table.isBusy = true
    try {
      return await work()
    } finally {
      if (hand.current() === tag) table.isBusy = false
    }
  }

  function goOfflineIfDisconnected() {
    if (isOnline()) return false
    app.online = false
    app.navView = 'offline'
    return true
  }

  async function setUpHand() {
    const [flop, oopHand, ipHand, heroSeat, villainSeat, stack, pot] = await settle(getHandInfo())
    table.heroCards = []
    table.isPlaying = true
    table.board = [...flop]
    table.heroSeat = heroSeat
    table.villainSeat = villainSeat
    if (table.panelEntries.length === 0) {
      table.panelEntries = preflopHistory({
        line: table.preflopLine,
        names: SEAT_NAMES[table.numPlayers],
        heroSeat,
        villainSeat,
        gameType: table.gameType,
        depth: depth(),
        flop,
      })
    }
    const seats = seatCount()
    table.villainSlot = slotOfSeat(villainSeat, heroSeat, seats)
    table.inHand = table.inHand.map((_, slot) => slot === 0 || slot === table.villainSlot)
    table.heroIsOop = heroIsOutOfPosition(seats, heroSeat, villainSeat)
    table.heroCards = table.heroIsOop ? [...oopHand] : [...ipHand]
    table.villainCards = table.heroIsOop ? [...ipHand] : [...oopHand]
    table.shownVillainCards = []
    clearBets()
    table.decided = false
    table.selectedIndex = -1
    table.seatNames = rotatedSeatNames(table.numPlayers, heroSeat)
    table.stacks = table.stacks.map((_, slot) => (slot === 0 || slot === table.villainSlot ? stack : depth()))
    table.pot = pot + (table.gameType === 'MTT' ? 1 : 0)
  }

  async function showResults(node) {
    const fromNode = nodeResults(node.results)
    if (fromNode) {
      Object.assign(table, fromNode)
      return
    }
    const ranges = await settle(
      getTrainerRanges().catch((error) => {
        console.error('get_trainer_ranges failed:', error)
        return null
      }),
    )
    if (ranges) Object.assign(table, rangeResults(ranges, table.heroIsOop))
  }

  function recordAction(action) {
    if (!app.isFreeplayMode) table.recordedActions.push(action)
  }

  async function dealCard(card) {
    table.board.push(card)
    table.street = STREET_OF_BOARD[table.board.length]
    table.panelEntries.push(boardHeader(HEADER_OF_STREET[table.street], [card]))
    await settle(processAction(0))
    clearBets()
  }

  async function villainActs(name) {
    table.panelEntries.push(actionEntry(table.seatNames[table.villainSlot], name, false))
    await settle(processAction(0))
    recordAction(villainAction(table.street, name))
    if (applyTableAction(table, name, table.villainSlot)) await pause(ACTION_PAUSE_MS)
    await pause(ACTION_PAUSE_MS)
  }

  async function endHand() {
    table.actionNames = []
    await pause(ACTION_PAUSE_MS)
    table.shownVillainCards = [...table.villainCards]
    await settle(recordHand(app, {
      now: Date.now(),
      heroCards: table.heroCards,
      board: table.board,
      position: table.seatNames[0],
      gameType: table.gameType,
      stackSize: table.stackSize,
      actions: table.recordedActions,
      madeMistake: table.madeMistake,
    }))
    table.isPlaying = false
  }

  // Runs the hand on until the hero has to decide or the hand is over.
  function processNode() {
    return whileBusy(async () => {
      for (;;) {
        const node = readNode(await settle(processNodeCommand()))
        await showResults(node)
        if (node.frequencies.length > 0) {
          Object.assign(table, heroChoices(node))
          table.selectedIndex = -1
          table.selectedSpot = heroSpot(node.names, table.heroIsOop)
          return
        }
        if (node.card !== NO_CARD) await dealCard(node.card)
        else if (node.villainAction !== 'None') await villainActs(node.villainAction)
        else return await endHand()
      }
    })
  }

  async function start() {
    if (table.isBusy) return
    hand.renew()
    await whileBusy(async () => {
      await settle(logEvent('TRAINER_PLAY'))
      table.recordedActions = []
      table.street = 'preflop'
      if (goOfflineIfDisconnected()) return
      countStat(app, 'trainerGamesPlayed')
      Object.assign(table, { madeMistake: false, hideFeedback: false, canGoNext: false, coachOpen: false, panelEntries: [] })
      const settings = await settle(getTrainerSettings())
      table.gameType = settings[0]
      table.isPreflopMode = settings[3] === 'preflop'
      table.villainAlwaysRaise = settings[4] ?? false
      if (table.isPreflopMode) return drill.start()
      await settle(logSessionData('TrainerPlays'))
      table.preflopLine = await settle(loadTrainerHand())
      table.street = 'flop'
      await setUpHand()
    })
    if (table.isPlaying && !table.isPreflopMode) await processNode()
  }

  async function decide(index) {
    if (table.isAnimating || table.isBusy || table.decided || index >= table.actionNames.length) return
    // Taken at once: a second click or key while this one's course runs
    // would score, record and send the decision again.
    table.decided = true
    const name = table.actionNames[index]
    const f = table.frequencies[index]
    const quality = scorePlayQuality(f, Math.max(...table.frequencies))
    if (quality === 'bad') table.madeMistake = true
    countStat(app, QUALITY_COUNTERS[quality])
    recordAction(heroAction(table.street, name, f, quality))

    table.userActionText = name
    table.solverStrategyText = solverStrategyText(table.actionNames, table.frequencies, table.evs)
    const known = table.results && table.cards[0].length + table.cards[1].length > 0 && table.board.length >= 3
    const breakdown = known
      ? buildRangeBreakdown(table.board, table.cards, table.results, table.heroIsOop ? 0 : 1, table.actionNames)
      : { hero: '', villain: '' }
    table.heroBreakdownText = breakdown.hero
    table.villainBreakdownText = breakdown.villain

    table.selectedIndex = index
    table.panelEntries.push(actionEntry(table.seatNames[0], name, true))
    if (applyTableAction(table, name, 0)) await pause(ACTION_PAUSE_MS)
    if (table.isPreflopMode) return drill.heroDecided(name, f)
    await settle(processAction(index))
    table.canGoNext = true
  }

  async function next() {
    if (goOfflineIfDisconnected()) return
    if (!table.canGoNext) return
    if (table.madeMistake) table.hideFeedback = true
    Object.assign(table, { canGoNext: false, coachOpen: false, decided: false, selectedIndex: -1, actionNames: [] })
    await pause(NEXT_PAUSE_MS)
    if (table.isPreflopMode) await whileBusy(drill.next)
    else await processNode()
  }

  // The same hand again from its root, recorded afresh.
  async function restart() {
    if (goOfflineIfDisconnected()) return
    hand.renew()
    Object.assign(table, {
      madeMistake: false,
      hideFeedback: false,
      coachOpen: false,
      canGoNext: false,
      panelEntries: [],
      actionNames: [],
      recordedActions: [],
      street: 'flop',
    })
    await settle(restartHand())
    await setUpHand()
    await processNode()
  }

  // Back to an empty table; the table's settings stay.
  function stop() {
    hand.renew()
    const { numPlayers, gameType, stackSize, villainAlwaysRaise, isPreflopMode } = table
    Object.assign(table, tableState(numPlayers, stackSize), { gameType, villainAlwaysRaise, isPreflopMode })
  }

  function setTableSize(numPlayers) {
    table.numPlayers = numPlayers
    stop()
  }

  function setStackSize(stackSize) {
    table.stackSize = stackSize
    stop()
  }

  // Seats folding one after another, those before the villain's slot or
  // those after it; heads-up nobody else sits at the table.
  async function foldSeats(beforeVillain) {
    if (seatCount() === 2) return
    table.isAnimating = true
    const slots = beforeVillain
      ? Array.from({ length: table.villainSlot - 1 }, (_, i) => i + 1)
      : Array.from({ length: seatCount() - table.villainSlot - 1 }, (_, i) => table.villainSlot + 1 + i)
    for (const slot of slots) {
      table.inHand[slot] = false
      await pause(FOLD_STEP_MS)
    }
    table.isAnimating = false
  }

  // A course that another hand has cut short ends without a word.
  const course =
    (work) =>
    (...args) =>
      work(...args).catch(unlessAbandoned)

  return {
    start: course(start),
    decide: course(decide),
    next: course(next),
    restart: course(restart),
    stop,
    setTableSize,
    setStackSize,
    foldSeats: course(foldSeats),
  }
}
