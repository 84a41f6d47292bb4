// The postflop part of a trainer hand, over the native trainer commands: the
// table is set up from the loaded hand, then node after node the villain
// acts and cards are dealt until the hero has to decide or the hand is over,
// when it is recorded. The table is the trainer's (see trainerState.js); the
// hand flow (handFlow.js) scores the hero's decisions, keeps the busy mark
// and tags the hand.
import {
  getHandInfo,
  getTrainerRanges,
  loadTrainerHand,
  logSessionData,
  processAction,
  processNode,
  restartHand,
} from '../invokes.js'
import { aside } from '../aside.js'
import { actionEntry, boardHeader, preflopHistory } from './handPanel.js'
import { recordHand, villainAction } from './handRecords.js'
import { heroChoices, heroSpot, nodeResults, rangeResults, readNode } from './nodeData.js'
import { heroIsOutOfPosition, rotatedSeatNames, SEAT_NAMES, seatCountOf, slotOfSeat, stackDepthOf } from './seats.js'
import { ACTION_PAUSE_MS, applyTableAction } from './table.js'

const NO_CARD = -1
const STREET_OF_BOARD = { 4: 'turn', 5: 'river' }
const HEADER_OF_STREET = { turn: 'Turn', river: 'River' }

// `settle(promise)` awaits a command's answer while the hand is still on the
// table (see handTag.js); `sleep(ms)` pauses; `record(action)` keeps an
// action for the hand's history.
export function createPostflopHand(app, table, { settle, sleep, record }) {
  const depth = () => stackDepthOf(table.stackSize)
  const clearBets = () => {
    table.heroBet = 0
    table.villainBet = 0
    table.lastBets = table.lastBets.map(() => 0)
  }

  async function setUp() {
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
    const seats = seatCountOf(table.numPlayers)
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

  // A new hand from the native trainer, counted for the session.
  async function start() {
    aside('log_session_data failed:', () => logSessionData('TrainerPlays'))
    table.preflopLine = await settle(loadTrainerHand())
    table.street = 'flop'
    await setUp()
  }

  // The same hand from its root.
  async function restart() {
    await settle(restartHand())
    await setUp()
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
    record(villainAction(table.street, name))
    if (applyTableAction(table, name, table.villainSlot)) await sleep(ACTION_PAUSE_MS)
    await sleep(ACTION_PAUSE_MS)
  }

  async function endHand() {
    table.actionNames = []
    await sleep(ACTION_PAUSE_MS)
    table.shownVillainCards = [...table.villainCards]
    recordHand(app, {
      now: Date.now(),
      heroCards: table.heroCards,
      board: table.board,
      position: table.seatNames[0],
      gameType: table.gameType,
      stackSize: table.stackSize,
      actions: table.recordedActions,
      madeMistake: table.madeMistake,
    })
    table.isPlaying = false
  }

  // Runs the hand on until the hero has to decide or the hand is over.
  async function continueHand() {
    for (;;) {
      const node = readNode(await settle(processNode()))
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
  }

  // After the hero's choice `index` is on the table: the native hand follows
  // it, and Next goes on from there.
  async function heroDecided(index) {
    await settle(processAction(index))
    table.canGoNext = true
  }

  return { start, restart, continueHand, heroDecided }
}
