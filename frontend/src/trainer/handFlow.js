// A trainer hand from Start to its end: the hero's decisions scored against
// the solution and recorded, Next, Restart and Stop. The postflop hand
// (postflopHand.js) walks the native trainer's hand node by node; in preflop
// mode the preflop drill (preflopDrill.js) deals and runs the hand.
// All screen state lives in `table` (see trainerState.js); every command's
// rejection reaches the caller with the table as it was. Each hand is tagged
// (handTag.js): what a hand's course would do after Stop, Restart or a new
// Start has taken the table is dropped.
import { BaseDir, fs } from '../bridge.js'
import { getTrainerSettings } from '../invokes.js'
import { printNative } from '../nativeConsole.js'
import { logEvent } from '../reporting.js'
import { countStat } from '../statistics.js'
import { actionEntry } from './handPanel.js'
import { heroAction } from './handRecords.js'
import { createHandTag, unlessAbandoned } from './handTag.js'
import { solverStrategyText } from './nodeData.js'
import { createPostflopHand } from './postflopHand.js'
import { createPreflopDrill } from './preflopDrill.js'
import { buildRangeBreakdown } from './rangeBreakdown.js'
import { QUALITY_COUNTERS, scorePlayQuality } from './scoring.js'
import { seatCountOf } from './seats.js'
import { ACTION_PAUSE_MS, applyTableAction } from './table.js'
import { tableState } from './trainerState.js'

const NEXT_PAUSE_MS = 250
const FOLD_STEP_MS = 300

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
  const seatCount = () => seatCountOf(table.numPlayers)

  const hand = createHandTag()
  const settle = (promise) => hand.settle(promise)
  const pause = (ms) => settle(sleep(ms))

  function recordAction(action) {
    if (!app.isFreeplayMode) table.recordedActions.push(action)
  }

  const postflop = createPostflopHand(app, table, { settle, sleep: pause, record: recordAction })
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

  const continuePostflop = () => whileBusy(postflop.continueHand)

  async function start() {
    if (table.isBusy) return
    hand.renew()
    await whileBusy(async () => {
      logEvent('TRAINER_PLAY')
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
      await postflop.start()
    })
    if (table.isPlaying && !table.isPreflopMode) await continuePostflop()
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
    await postflop.heroDecided(index)
  }

  async function next() {
    if (goOfflineIfDisconnected()) return
    if (!table.canGoNext) return
    if (table.madeMistake) table.hideFeedback = true
    Object.assign(table, { canGoNext: false, coachOpen: false, decided: false, selectedIndex: -1, actionNames: [] })
    await pause(NEXT_PAUSE_MS)
    await whileBusy(table.isPreflopMode ? drill.next : postflop.continueHand)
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
    await postflop.restart()
    await continuePostflop()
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
