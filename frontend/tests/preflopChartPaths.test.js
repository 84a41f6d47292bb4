// Every chart the viewer or the drill can ask for is one of the files shipped
// in resources/: the viewer's choices are enumerated, the drill is played
// through every branch of every seat pair of every table the trainer offers.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs'
import { join, relative } from 'node:path'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { reactive } from 'vue'
import { fake } from './fake-bridge.js'
import { trainerApp } from './fake-trainer.js'
import { cellLabel } from '../src/rangeGrid.js'
import { chartCells, chartKinds, noHandReaches } from '../src/preflop/charts.js'
import { summaryBoxes } from '../src/preflop/summaryBoxes.js'
import { facingChoices } from '../src/trainer/preflopDrill.js'
import {
  actionLabels,
  CHART_ROOT,
  chartPath,
  formatFolder,
  rangeList,
  rfiPositions,
  viewerStacks,
  viewerTables,
  villainChoices,
} from '../src/preflop/viewerRanges.js'
import { createHandFlow } from '../src/trainer/handFlow.js'
import { GAME_DEFAULTS, GAMES, settingsOf, stacksOf, tablesOf } from '../src/trainer/settingsChoices.js'
import { SEAT_NAMES } from '../src/trainer/seats.js'
import { tableState } from '../src/trainer/trainerState.js'

vi.mock('../src/bridge.js', async () => (await import('./fake-bridge.js')).bridge)

const RESOURCES = join(__dirname, '../../resources')
const shipped = (path) => existsSync(join(RESOURCES, path))
const HANDS = Array.from({ length: 169 }, (_, i) => cellLabel(Math.floor(i / 13) + 1, (i % 13) + 1))

function filesUnder(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name)
    return statSync(path).isDirectory() ? filesUnder(path) : [path]
  })
}

describe('the shipped charts', () => {
  const files = filesUnder(join(RESOURCES, CHART_ROOT))

  it('are 169 hands in grid order, each play summing to 100 and each range share in 0..1', () => {
    const bad = []
    for (const file of files) {
      const chart = JSON.parse(readFileSync(file, 'utf8'))
      const name = relative(RESOURCES, file)
      if (chart.map((entry) => entry.type).join() !== HANDS.join()) bad.push(`${name}: hand order`)
      for (const { type, Allin, Raise, Call, Fold, Range } of chart) {
        if (Math.abs(Allin + Raise + Call + Fold - 100) > 1e-6) bad.push(`${name} ${type}: sums to ${Allin + Raise + Call + Fold}`)
        if ([Allin, Raise, Call, Fold].some((x) => x < 0)) bad.push(`${name} ${type}: a negative share`)
        if (!(Range >= 0 && Range <= 1)) bad.push(`${name} ${type}: range ${Range}`)
      }
    }
    expect(files.length).toBeGreaterThan(0)
    expect(bad).toEqual([])
  })

  const chartAt = (path) => JSON.parse(readFileSync(join(RESOURCES, CHART_ROOT, path), 'utf8'))
  const holdsRange = (chart) => chart.some((entry) => entry.Range > 0)
  const raisesAny = (chart) => chart.some((entry) => entry.Range > 0 && entry.Raise + entry.Allin > 0)
  const FACED_AFTER = { FACING3B: 'FACINGRFI', FACING4B: 'FACING3B', FACING5B: 'FACING4B' }

  // A hand reaches {aggressor}/{responder}/FACINGX when the chart in which the
  // aggressor made that raise raises some hand: its open, or its answer to
  // the responder's raise before.
  function reached(path) {
    const [format, stack, aggressor, responder, file] = path.split('/')
    const spot = file.replace('.txt', '')
    if (spot === 'FACINGRFI') return raisesAny(chartAt(`${format}/${stack}/${aggressor}/RFI.txt`))
    return raisesAny(chartAt(`${format}/${stack}/${responder}/${aggressor}/${FACED_AFTER[spot]}.txt`))
  }

  it('hold a range exactly where some hand reaches the spot', () => {
    const facing = files.map((file) => relative(join(RESOURCES, CHART_ROOT), file)).filter((path) => path.includes('FACING'))
    const wrong = facing
      .filter((path) => holdsRange(chartAt(path)) !== reached(path))
      .map((path) => `${path}: ${reached(path) ? 'reached but holds no range' : 'unreached but holds a range'}`)
    expect(wrong).toEqual([])
    // the 20bb tournament charts no hand reaches: the small blind's 3-bet
    // answer when it only jams, and every 5-bet over a 4-bet that is all-in
    expect(facing.filter((path) => !holdsRange(chartAt(path))).length).toBeGreaterThan(0)
  })

  // Every action offered is played by some hand of the range: at tournament
  // 20bb the small blind only jams, and the big blind facing it can only call
  // or fold, whatever its 3-bet size.
  it('offer no action that no hand of the range plays, in the viewer or to the drill\'s hero', () => {
    const unplayed = []
    for (const tournament of [false, true]) {
      for (const table of viewerTables(tournament)) {
        for (const stack of viewerStacks(tournament, table)) {
          for (const position of rfiPositions(table)) {
            for (const villain of [null, ...villainChoices(table, position)]) {
              for (const range of rangeList({ tournament, stack, position, villain })) {
                const path = `${formatFolder(tournament, table)}/${stack}/${range.file}`
                const text = readFileSync(join(RESOURCES, CHART_ROOT, path), 'utf8')
                const { cells, totals } = chartCells(JSON.parse(text))
                if (noHandReaches(cells)) continue
                const kinds = chartKinds(text)
                const labels = actionLabels(range, { tournament, stack, position }, kinds)
                for (const box of summaryBoxes(totals, labels, kinds, {})) {
                  if (box.field !== 'fold' && box.percent === '0.0%') unplayed.push(`viewer ${range.name} at ${path}: ${box.label}`)
                }
              }
            }
          }
        }
      }
    }
    for (const file of files.filter((file) => /FACING(RFI|3B|4B)/.test(file))) {
      const text = readFileSync(file, 'utf8')
      // one hand for each way of playing that the range holds
      const plays = new Map()
      for (const entry of JSON.parse(text).filter((entry) => entry.Range > 0)) {
        plays.set([entry.Allin, entry.Raise, entry.Call].join(), entry.type)
      }
      const faced = file.match(/FACING(\w+)\.txt$/)[1]
      for (const isJam of [false, true]) {
        const offers = [...plays.values()].map((hand) => facingChoices(text, hand, faced, 10, isJam))
        offers[0]?.names.forEach((name, a) => {
          if (name !== 'Fold' && offers.every((offer) => offer.frequencies[a] === 0)) {
            unplayed.push(`drill ${relative(RESOURCES, file)}${isJam ? ' (a jam)' : ''}: ${name}`)
          }
        })
      }
    }
    expect(unplayed).toEqual([])
  }, 60_000)

  it('never fold aces or kings more than half the time where they are in range', () => {
    const folding = files.flatMap((file) =>
      JSON.parse(readFileSync(file, 'utf8'))
        .filter(({ type, Range, Fold }) => (type === 'AA' || type === 'KK') && Range > 0 && Fold > 50)
        .map(({ type, Fold }) => `${relative(RESOURCES, file)}: ${type} folds ${Fold}%`),
    )
    expect(folding).toEqual([])
  })
})

describe('the viewer', () => {
  it('finds every chart its choices lead to', () => {
    const asked = new Set([chartPath('6max', '100bb', 'SB/RFI.txt')])
    for (const tournament of [false, true]) {
      for (const table of viewerTables(tournament)) {
        for (const stack of viewerStacks(tournament, table)) {
          const folder = formatFolder(tournament, table)
          asked.add(chartPath(folder, stack, `${rfiPositions(table)[0]}/RFI.txt`))
          for (const position of rfiPositions(table)) {
            for (const villain of [null, ...villainChoices(table, position)]) {
              for (const range of rangeList({ tournament, stack, position, villain })) {
                asked.add(chartPath(folder, stack, range.file))
              }
            }
          }
        }
      }
    }
    expect([...asked].filter((path) => !shipped(path))).toEqual([])
    expect(asked.size).toBeGreaterThan(500)
  })
})

// Every table, game type and stack the trainer's settings panel can send.
function trainerTables() {
  return GAMES.flatMap((game) => {
    const tables = tablesOf(game).length ? tablesOf(game) : [GAME_DEFAULTS[game].tableSize]
    return tables.flatMap((tableSize) =>
      stacksOf(game, tableSize).map((stackSize) => settingsOf({ game, tableSize, stackSize, startFrom: 'preflop' })),
    )
  })
}

// A chart in which every hand mixes every play, so that no branch of the
// drill is cut short by a choice that is never played.
const EVERY_PLAY = JSON.stringify(HANDS.map((type) => ({ type, Allin: 25, Raise: 25, Call: 25, Fold: 25, Range: 1 })))
// One villain draw of each kind: fold, call, raise (and fold or call facing an all-in).
const VILLAIN_DRAWS = [0.1, 0.45, 0.9]

describe('the preflop drill', () => {
  let app
  beforeEach(() => {
    app = trainerApp(fake)
    vi.spyOn(console, 'log').mockImplementation(() => {})
  })

  // Plays one hand with the hero in `heroSeat` and the villain in
  // `villainSeat`, taking the i-th option at each decision while `prefix`
  // lasts and the first after it; answers the option counts of the
  // decisions past the prefix.
  async function playHand(settings, heroSeat, villainSeat, prefix, readChart) {
    const [, numPlayers, stackSize] = settings
    const seats = SEAT_NAMES[numPlayers].length
    let decision = 0
    const pick = (count, past) => {
      const index = decision < prefix.length ? prefix[decision] : 0
      if (decision >= prefix.length) past.push(count)
      decision += 1
      return index
    }
    const past = []
    const dealt = [0.99, 0.5, (heroSeat + 0.5) / seats, (villainSeat + 0.5) / seats]
    const random = () => (dealt.length ? dealt.shift() : VILLAIN_DRAWS[pick(VILLAIN_DRAWS.length, past)])
    fake.handlers.get_trainer_settings = () => settings
    const table = reactive(tableState(numPlayers, stackSize))
    const flow = createHandFlow(app, table, { sleep: async () => {}, isOnline: () => true, random, readChart })
    await flow.start()
    for (let moves = 0; table.isPlaying; moves += 1) {
      if (moves > 20) throw new Error('the hand does not end')
      if (table.canGoNext) await flow.next()
      else await flow.decide(pick(table.actionNames.length, past))
    }
    return past
  }

  it.each(trainerTables().map((settings) => ({ settings, name: settings.slice(0, 3).join(' ') })))(
    'finds every chart a hand at $name can reach',
    async ({ settings }) => {
      const asked = new Set()
      const readChart = async (path) => {
        asked.add(path)
        if (!shipped(path)) throw new Error(`no file ${path}`)
        return EVERY_PLAY
      }
      const seats = SEAT_NAMES[settings[1]].length
      for (let hero = 0; hero < seats; hero += 1) {
        for (let villain = 0; villain < seats; villain += 1) {
          if (villain === hero) continue
          // Depth first over the options of every decision, by replaying the hand.
          const pending = [[]]
          while (pending.length) {
            const prefix = pending.pop()
            const counts = await playHand(settings, hero, villain, prefix, readChart)
            counts.forEach((count, at) => {
              for (let option = 1; option < count; option += 1) pending.push([...prefix, ...Array(at).fill(0), option])
            })
          }
        }
      }
      expect([...asked].filter((path) => !shipped(path))).toEqual([])
      // every opener's chart and, for every seat pair, the charts facing the
      // open, the 3-bet, the 4-bet and the 5-bet; where the 4-bet is the
      // whole stack nobody faces a 5-bet
      const pairs = (seats * (seats - 1)) / 2
      const facing = settings[0] === 'MTT' && settings[2] === '20bb' ? 3 : 4
      expect(asked.size).toBe(seats - 1 + facing * pairs)
    },
    // thousands of hands a table: a slow or busy machine needs more than the default
    60_000,
  )
})
