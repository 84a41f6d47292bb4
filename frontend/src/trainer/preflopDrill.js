// The preflop drill: the hero plays the preflop part of a hand against a
// villain who answers at random, each hero decision scored against the chart
// of its spot. The table is the trainer's (see trainerState.js); the chart
// files are those of the preflop viewer.
//
// Steps are counted from 0, one per action of the hero or the villain after
// the blinds: the opener acts at the even steps (open, 4-bet), the other
// player at the odd ones (3-bet, 5-bet). The 5-bet is always the whole stack.
import { actionFrequency, hasAggression, hasAllins, hasRaisesAndAllins } from '../preflop/charts.js'
import { chartPath, formatFolder } from '../preflop/viewerRanges.js'
import { handName } from './handName.js'
import { actionEntry, streetHeader } from './handPanel.js'
import { preflopSizing } from '../preflop/sizing.js'
import { NEVER_PLAYED } from './scoring.js'
import { preflopOrder, rotatedSeatNames, SEAT_NAMES, seatCountOf, slotOfSeat, stackDepthOf } from './seats.js'
import { ACTION_PAUSE_MS, applyTableAction } from './table.js'

const CARD_COUNT = 52
const SB_SEAT = 0
const BB_SEAT = 1
// The villain's answer to a raise: fold below the first, call below the second.
const VILLAIN_FOLDS_BELOW = 0.3
const VILLAIN_CALLS_BELOW = 0.6
// Facing an all-in the villain folds or calls with even odds.
const VILLAIN_FOLDS_JAM_BELOW = 0.5

// The size the player acting at each step raises to, and the raise the
// hero faces at it.
const RAISE_AT_STEP = ['open', 'threeBet', 'fourBet', 'fiveBet']
const FACED_AT_STEP = [null, 'RFI', '3B', '4B', '5B']
const LAST_STEP = 4

const isBlind = (seat) => seat === SB_SEAT || seat === BB_SEAT
const round2 = (x) => Math.round(x * 100) / 100

// Whether the hero opens the pot: from the small blind against the big
// blind, or from outside the blinds against a blind or a later seat.
export function heroOpens(heroSeat, villainSeat) {
  if (heroSeat === SB_SEAT) return villainSeat === BB_SEAT
  return !isBlind(heroSeat) && (isBlind(villainSeat) || villainSeat > heroSeat)
}

// Percent of `hand`'s play for `action` in a chart, rounded as shown.
const percent = (text, hand, action) => round2(actionFrequency(text, hand, action) * 100)

// The opener's choices from its RFI chart.
export function openChoices(text, hand, open) {
  if (hasRaisesAndAllins(text)) {
    const raise = percent(text, hand, 'Raise')
    const allin = percent(text, hand, 'Allin')
    return { names: ['Fold', `Raise ${open}`, 'All-in'], frequencies: [round2(100 - raise - allin), raise, allin] }
  }
  const raise = percent(text, hand, 'Raise+Allin')
  const names = hasAllins(text) ? ['Fold', 'All-in'] : ['Fold', `Raise ${open}`]
  return { names, frequencies: [round2(100 - raise), raise] }
}

// The choices facing `faced` ("RFI", "3B", "4B" or "5B"); `next` the size of
// the hero's raise over it, a jam when `isJam`.
export function facingChoices(text, hand, faced, next, isJam) {
  if (faced === '5B') {
    const call = round2((actionFrequency(text, hand, 'Call') + actionFrequency(text, hand, 'Allin')) * 100)
    return { names: ['Fold', 'Call'], frequencies: [round2(100 - call), call] }
  }
  const call = percent(text, hand, 'Call')
  // Where no hand raises, a raise is never the answer.
  if (!hasAggression(text)) return { names: ['Fold', 'Call'], frequencies: [round2(100 - call), call] }
  if (!isJam && hasRaisesAndAllins(text)) {
    const raise = percent(text, hand, 'Raise')
    const allin = percent(text, hand, 'Allin')
    return {
      names: ['Fold', 'Call', `Raise ${next}`, 'All-in'],
      frequencies: [round2(100 - call - raise - allin), call, raise, allin],
    }
  }
  const raise = percent(text, hand, 'Raise+Allin')
  const raiseName = isJam || hasAllins(text) ? 'All-in' : `Raise ${next}`
  return { names: ['Fold', 'Call', raiseName], frequencies: [round2(100 - call - raise), call, raise] }
}

// Facing an all-in only calling or folding is left; a call is any play of
// the hand past folding.
export function facingJamChoices(text, hand) {
  const played = ['Call', 'Raise', 'Allin'].reduce((sum, action) => sum + actionFrequency(text, hand, action), 0)
  const call = round2(played * 100)
  return { names: ['Fold', 'Call'], frequencies: [round2(100 - call), call] }
}

const EVEN = { names: ['Fold', 'Call'], frequencies: [50, 50] }
const FOLD_ONLY = { names: ['Fold'], frequencies: [100] }

// `random()` draws uniformly from [0, 1); `readChart(path)` answers a chart
// file's text; `print(line)` writes a diagnostic line; `foldSeats(before)`
// folds the seats before (or after) the villain, one by one.
export function createPreflopDrill(table, { sleep, random, readChart, print, foldSeats }) {
  let step = 0
  let allIn = false
  let heroIsOpener = true

  const depth = () => stackDepthOf(table.stackSize)
  const seatCount = () => seatCountOf(table.numPlayers)
  const positionOf = (seat) => SEAT_NAMES[table.numPlayers][seat]
  const sizesOf = (seat) => preflopSizing(table.gameType, depth(), positionOf(seat))
  const raiseText = (size) => (size >= depth() ? 'All-in' : `Raise ${size}`)
  const path = (rest) =>
    chartPath(formatFolder(table.gameType === 'MTT', table.numPlayers), table.stackSize, rest)
  const facingPath = (faced) => path(`${positionOf(table.villainSeat)}/${positionOf(table.heroSeat)}/FACING${faced}.txt`)
  const heroHand = () => handName(table.heroCards[0], table.heroCards[1])
  const drawSeat = () => Math.floor(random() * seatCount())

  function offer({ names, frequencies }) {
    Object.assign(table, { actionNames: names, frequencies, evs: [], selectedIndex: -1, decided: false })
  }

  function endHand() {
    table.canGoNext = false
    table.isPlaying = false
  }

  function dealHero() {
    const first = Math.floor(random() * CARD_COUNT)
    let second
    do second = Math.floor(random() * CARD_COUNT)
    while (second === first)
    table.heroCards = [Math.max(first, second), Math.min(first, second)]
  }

  function postBlind(seat, amount) {
    const slot = slotOfSeat(seat, table.heroSeat, seatCount())
    table.stacks[slot] -= amount
    table.lastBets[slot] = amount
    if (slot === 0) table.heroBet = amount
    if (slot === table.villainSlot) table.villainBet = amount
  }

  // Seats that act before both players have folded before the hand is shown.
  function foldEarlierSeats() {
    table.inHand = table.inHand.map(() => true)
    if (seatCount() === 2) return
    const order = preflopOrder(seatCount())
    const first = Math.min(order.indexOf(table.heroSeat), order.indexOf(table.villainSeat))
    for (const seat of order.slice(0, first)) table.inHand[slotOfSeat(seat, table.heroSeat, seatCount())] = false
  }

  async function start() {
    Object.assign(table, {
      stacks: table.stacks.map(() => depth()),
      heroBet: 0,
      villainBet: 0,
      lastBets: table.lastBets.map(() => 0),
      actionNames: [],
      frequencies: [],
      evs: [],
      selectedIndex: -1,
      decided: false,
      board: [],
      villainCards: [],
      shownVillainCards: [],
    })
    step = 0
    allIn = false
    dealHero()
    table.heroSeat = drawSeat()
    do table.villainSeat = drawSeat()
    while (table.villainSeat === table.heroSeat)
    heroIsOpener = heroOpens(table.heroSeat, table.villainSeat)
    table.seatNames = rotatedSeatNames(table.numPlayers, table.heroSeat)
    table.villainSlot = slotOfSeat(table.villainSeat, table.heroSeat, seatCount())
    table.pot = 0
    postBlind(SB_SEAT, 0.5)
    postBlind(BB_SEAT, 1)
    foldEarlierSeats()
    table.panelEntries = [streetHeader('Preflop')]
    table.isPlaying = true
    await continueHand()
  }

  // The hero's RFI chart has no stand-in: a failure to read it ends the step.
  async function heroOpensPot() {
    const text = await readChart(path(`${positionOf(table.heroSeat)}/RFI.txt`))
    offer(openChoices(text, heroHand(), sizesOf(table.heroSeat).open))
  }

  async function heroFaces(faced) {
    const file = facingPath(faced)
    await print(`Reading from viewer: ${file}`)
    let text
    try {
      text = await readChart(file)
    } catch (error) {
      await print(`ERROR: Could not read ${file}: ${error?.message ?? error}`)
      return offer(FOLD_ONLY)
    }
    const next = sizesOf(table.heroSeat)[RAISE_AT_STEP[step]]
    const isJam = faced === '4B' || next >= depth()
    offer(facingChoices(text, heroHand(), faced, next, isJam))
  }

  async function heroFacesAllIn() {
    const file = facingPath(FACED_AT_STEP[Math.max(step, 1)] ?? '5B')
    try {
      offer(facingJamChoices(await readChart(file), heroHand()))
    } catch {
      await print(`Could not load ${file}, using 50/50`)
      offer(EVEN)
    }
  }

  // The villain opens as its chart does: all-in where the chart only jams, so
  // that the hero answers from the chart of the spot that chart leads to.
  async function villainOpen() {
    const open = raiseText(sizesOf(table.villainSeat).open)
    try {
      const text = await readChart(path(`${positionOf(table.villainSeat)}/RFI.txt`))
      return hasAllins(text) && !hasRaisesAndAllins(text) ? 'All-in' : open
    } catch {
      return open
    }
  }

  async function villainPlays(action) {
    table.panelEntries.push(actionEntry(table.seatNames[table.villainSlot], action, false))
    if (applyTableAction(table, action, table.villainSlot)) await sleep(ACTION_PAUSE_MS)
  }

  async function villainEndsHand(action) {
    await villainPlays(action)
    table.actionNames = []
    await foldSeats(false)
    endHand()
  }

  async function villainRaises(raise) {
    await villainPlays(raise)
    if (raise.toLowerCase().includes('all')) allIn = true
    await foldSeats(false)
    step += 1
    await continueHand()
  }

  // The villain's answer to the hero's last raise with its own raise `raise`.
  async function handleVillainPreflop(raise) {
    if (table.villainAlwaysRaise) return villainRaises(raise)
    const u = random()
    if (u < VILLAIN_FOLDS_BELOW) return villainEndsHand('Fold')
    if (u < VILLAIN_CALLS_BELOW) return villainEndsHand('Call')
    return villainRaises(raise)
  }

  // A villain who always raises calls every all-in it faces.
  async function villainFacesAllIn() {
    const folds = !table.villainAlwaysRaise && random() < VILLAIN_FOLDS_JAM_BELOW
    await villainEndsHand(folds ? 'Fold' : 'Call')
  }

  // Plays the villain's steps until the hero has to decide or the hand ends.
  async function continueHand() {
    const heroTurn = (step % 2 === 0) === heroIsOpener
    if (allIn) return heroTurn ? heroFacesAllIn() : villainFacesAllIn()
    if (step > LAST_STEP) return endHand()
    if (heroTurn) return step === 0 ? heroOpensPot() : heroFaces(FACED_AT_STEP[step])
    if (step === 0) return villainRaises(await villainOpen())
    if (step === LAST_STEP) return villainEndsHand('Call')
    return handleVillainPreflop(raiseText(sizesOf(table.villainSeat)[RAISE_AT_STEP[step]]))
  }

  // After the hero's choice `name` (of frequency `frequency` percent) is on
  // the table: a fold, a never-played choice or a call ends the hand.
  async function heroDecided(name, frequency) {
    const action = name.toLowerCase()
    if (action.includes('fold') || frequency < NEVER_PLAYED) return endHand()
    if (action.includes('call')) {
      await foldSeats(true)
      return endHand()
    }
    if (action.includes('all')) allIn = true
    table.canGoNext = true
  }

  async function next() {
    if (step < 2) await foldSeats(true)
    step += 1
    await continueHand()
  }

  return { start, heroDecided, next }
}
