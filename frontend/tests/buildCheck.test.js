import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useConfigStore } from '../src/stores/config.js'
import { buildProblem } from '../src/solver/buildCheck.js'
import { gameInitArgs } from '../src/solver/solverRun.js'
import { parseNumberList } from '../src/configFile.js'
import { gameFieldProblems } from '../src/gameFieldChecks.js'
import { runCommands } from './native-driver.js'

vi.mock('../src/bridge.js', async () => (await import('./fake-bridge.js')).bridge)

const grid = (percent) => new Array(169).fill(percent)

let config, ranges
beforeEach(() => {
  setActivePinia(createPinia())
  config = useConfigStore()
  ranges = [grid(0), grid(0), grid(0), grid(0), grid(0), grid(0)]
})

const message = () => buildProblem(ranges, config)?.message ?? null

// Starting from a spot that breaks every rule, each repair uncovers the next
// rule's message: the rules are checked in this order.
function expectRepairs(repairs) {
  for (const [expected, repair] of repairs) {
    expect(message()).toBe(expected)
    repair()
  }
  expect(message()).toBeNull()
}

describe('buildProblem', () => {
  it('reports a cash spot\'s faults in order, one at a time', () => {
    Object.assign(config, {
      startingPot: 0,
      effectiveStack: 0,
      rakePercent: 100.5,
      rakeCap: 45001,
      oopFlopBet: '50,,',
      oopRiverRaise: '1x',
      ipFlopBet: 'a',
      ipRiverRaise: '1,2,3,4,5,6,7,8,9',
      addAllInThreshold: -1,
      forceAllInThreshold: -1,
      mergingThreshold: -1,
      expectedBoardLength: 4,
      addedLines: 'B30-Q',
    })
    expectRepairs([
      ['Range issue', () => (ranges[0] = grid(100))],
      ['Range issue', () => (ranges[1][5] = 50)],
      ['Board must consist of at least three cards', () => (config.board = [51, 47, 43])],
      ['Starting pot must be positive', () => (config.startingPot = 15001)],
      ['Starting pot is too large', () => (config.startingPot = 20.5)],
      ['Starting pot must be an integer', () => (config.startingPot = 15000)],
      ['Effective stack must be positive', () => (config.effectiveStack = 15001)],
      ['Effective stack is too large', () => (config.effectiveStack = 99.5)],
      ['Effective stack must be an integer', () => (config.effectiveStack = '100')],
      ['Rake must not exceed 100%', () => (config.rakePercent = 100)],
      ['Rake cap must not exceed 45000', () => (config.rakeCap = 45000)],
      ['OOP flop bet: Found empty string', () => (config.oopFlopBet = '50')],
      ['OOP river raise: Multiplier must be greater than 1: 1x', () => (config.oopRiverRaise = '2.5x')],
      ['IP flop bet: Invalid bet size: a', () => (config.ipFlopBet = '')],
      ['IP river raise: Too many bet sizes', () => (config.ipRiverRaise = '60')],
      ['Invalid add all-in threshold', () => (config.addAllInThreshold = 150)],
      ['Invalid force all-in threshold', () => (config.forceAllInThreshold = 0)],
      ['Invalid merging threshold', () => (config.mergingThreshold = 10)],
      ['Invalid board (expected 4 cards)', () => config.board.push(3)],
      ['Invalid line found (loaded broken configurations?)', () => (config.addedLines = 'B30-R90')],
    ])
  })

  it('checks an ICM spot\'s stacks and payouts, and whole chips as in a cash spot', () => {
    ranges = [grid(100), grid(100)]
    Object.assign(config, { board: [51, 47, 43], usingICM: true, startingPot: 20.5, effectiveStack: 0 })
    // the cash tab's rake is not the tournament's
    Object.assign(config, { rakePercent: 101, stacksText: '2000, 0' })
    expectRepairs([
      ['oop stack ICM not set', () => (config.oopStackICM = 100)],
      ['ip stack ICM not set', () => (config.ipStackICM = 20000)],
      ['payouts not set', () => (config.payoutsText = '0, 0')],
      ['Starting pot must be an integer', () => (config.startingPot = 20)],
      ['Effective stack must be positive', () => (config.effectiveStack = 50.5)],
      ['Effective stack must be an integer', () => (config.effectiveStack = 100)],
      ['IP stack ICM must not exceed 15000', () => (config.ipStackICM = 100)],
      ['Payouts add up to 0: no place is paid', () => (config.payoutsText = '37.5, 25, 12.5')],
      ['Payouts: 37.5 is not a whole number', () => (config.payoutsText = '70, 30')],
      ['Stacks: entry 2 is 0; list only the players who still have chips', () => (config.stacksText = '')],
    ])
  })

  it.each([
    { payouts: '50, 30, abc, 20', stacks: '', expected: 'Payouts: abc is not a number', why: 'a word among the payouts' },
    { payouts: '50, 30, 20', stacks: '2000, -5', expected: 'Stacks: -5 is negative', why: 'a sign is named for what it says' },
    { payouts: '50,, 20', stacks: '', expected: 'Payouts: entry 2 is empty', why: 'an entry left out' },
    { payouts: '50, 30, 20,', stacks: '', expected: 'Payouts: entry 4 is empty', why: 'a trailing comma' },
    { payouts: ' 50 ,30, 20', stacks: '2000', expected: null, why: 'numbers with blanks around them' },
    { payouts: '', stacks: '', expected: 'payouts not set', why: 'the typed text counts, not a list converted before' },
  ])("refuses an ICM list with an entry that is not a number: $why", ({ payouts, stacks, expected }) => {
    // the converted lists look fine: the entry that is not a number became 0
    ranges = [grid(100), grid(100)]
    Object.assign(config, { board: [51, 47, 43], usingICM: true, oopStackICM: 2000, ipStackICM: 3000 })
    Object.assign(config, { payoutsText: payouts, stacksText: stacks, payoutsICM: [50, 30, 0, 20], stacksICM: [2000, 0] })
    expect(message()).toBe(expected)
  })

  it.each([
    { stack: 2000, oop: 2000, ip: 3000, expected: null, why: 'equal to the smaller ICM stack' },
    { stack: 2001, oop: 2000, ip: 3000, expected: '(2000)', why: 'above the OOP stack' },
    { stack: 2001, oop: 3000, ip: 2000, expected: '(2000)', why: 'above the IP stack' },
    { stack: '2500', oop: '3000', ip: '2400', expected: '(2400)', why: 'numbers held as texts' },
  ])('refuses an ICM effective stack above a tournament stack: $why', ({ stack, oop, ip, expected }) => {
    ranges = [grid(100), grid(100)]
    Object.assign(config, { board: [51, 47, 43], usingICM: true, effectiveStack: stack, oopStackICM: oop, ipStackICM: ip })
    config.payoutsText = '50, 30, 20'
    expect(message()).toBe(expected && `Effective stack must not exceed the smaller ICM stack ${expected}`)
    config.usingICM = false
    expect(message()).toBeNull()
  })

  it('checks the donk sizes only with the donk option', () => {
    ranges = [grid(100), grid(100)]
    Object.assign(config, { board: [51, 47, 43], oopRiverDonk: '3x' })
    expect(message()).toBeNull()
    config.donkOption = true
    expect(message()).toBe('OOP river donk: Multiplicative size is not allowed: 3x')
  })

  it('hands the build a line for the native console where one is due', () => {
    expect(buildProblem(ranges, config)).toEqual({ message: 'Range issue', print: 'range issue' })
    ranges = [grid(100), grid(100)]
    Object.assign(config, { board: [51, 47, 43], usingICM: true, oopStackICM: 1, ipStackICM: 1 })
    expect(buildProblem(ranges, config)).toEqual({ message: 'payouts not set', print: '0' })
  })

  it.each([
    { refused: [true, false], expected: 'OOP Range: its text has an error and is not the range in use' },
    { refused: [false, true], expected: 'IP Range: its text has an error and is not the range in use' },
    { refused: [true, true], expected: 'OOP Range: its text has an error and is not the range in use' },
    { refused: [false, false, true], expected: null, why: "a folded player's slot is not built" },
  ])('names the player whose range text was refused: $refused', ({ refused, expected }) => {
    // a spot that passes every other rule, so that only the texts decide
    ranges = [grid(100), grid(100)]
    config.board = [51, 47, 43]
    expect(buildProblem(ranges, config, refused)?.message ?? null).toBe(expected)
  })

  it('puts a refused range text before the grids it left behind', () => {
    expect(buildProblem(ranges, config, [false, true]).message).toMatch(/^IP Range: /)
  })

  it.each([
    { added: '', removed: '', expected: 3, why: 'a board length without lines' },
    { added: 'B30-C', removed: '', expected: 0, why: 'lines without a board length' },
    { added: '', removed: 'X-X', expected: 6, why: 'a board length no street has' },
  ])('refuses inconsistent lines: $why', ({ added, removed, expected }) => {
    ranges = [grid(100), grid(100)]
    Object.assign(config, { addedLines: added, removedLines: removed, expectedBoardLength: expected })
    config.board = Array.from({ length: expected || 3 }, (_, i) => 51 - i)
    expect(message()).toBe('Invalid configurations (loaded broken configurations?)')
  })

  const product = (...lists) => lists.reduce((rows, list) => rows.flatMap((row) => list.map((item) => [...row, item])), [[]])

  // Game fields of every kind, right and wrong, as the panel holds them.
  const gameFieldSpots = () => {
    const cases = product(
      [true, false],
      [20, 21, 20.5, 0, 15001],
      [100, 50.5, 0, 20000],
      [[1000, 1500], [20000, 1500], [1000, 999.5], [0, 1500]],
      ['70, 30', '50, 30, 20, 0', '100, 100', '50, 50, 50', '37.5, 25, 12.5', '0, 0', '', '0', '3000000000', '2000000000, 2000000000', '50, x', '50 30 20', '50, -10'],
      ['', '0', '2000', '2000, 300', '2000, 0', '2000.5', '3000000000'],
      [[0, 0], [101, 0], [5, -1]],
    )
    // a river, so that each build is quick
    const base = { ...config.$state, board: [51, 47, 43, 39, 35] }
    return cases.map(([usingICM, startingPot, effectiveStack, [oopStackICM, ipStackICM], payoutsText, stacksText, [rakePercent, rakeCap]]) => {
      const inputs = { usingICM, startingPot, effectiveStack, oopStackICM, ipStackICM, payoutsText, stacksText, rakePercent, rakeCap }
      // the lists as the panel converts them when a field is left
      return { inputs, spot: { ...base, ...inputs, payoutsICM: parseNumberList(payoutsText), stacksICM: parseNumberList(stacksText) } }
    })
  }
  // A bound for the two runs of the built driver below, which take a second
  // or two alone and many more on a busy machine: no speed target.
  const NATIVE_RUN_BOUND = 120_000
  const playerRanges = ['AA,KK,AKs', 'QQ,JJ,AQs'].map((str, player) => ({ cmd: 'range_from_string', player, str }))

  // Every spot the page would build goes to the real game_init of the built
  // driver, so that the page's checks cannot fall behind the native ones.
  it('passes only what the native side takes, and refuses exactly when a game field is red', () => {
    ranges = [grid(100), grid(100)]
    const wrong = []
    const built = []
    for (const { inputs, spot } of gameFieldSpots()) {
      const refused = buildProblem(ranges, spot)
      const red = Object.values(gameFieldProblems(spot))
      if (!refused) built.push({ inputs, args: gameInitArgs(spot) })
      if ((red.length > 0) !== (refused !== null) || (refused && !red.includes(refused.message))) {
        wrong.push({ ...inputs, red, refused })
      }
    }
    const replies = runCommands([...playerRanges, ...built.map(({ args }) => ({ cmd: 'game_init', ...args }))])
    expect(replies.slice(0, 2)).toEqual([{ ok: true, value: null }, { ok: true, value: null }])
    built.forEach(({ inputs }, i) => {
      const reply = replies[2 + i]
      if (!reply.ok || reply.value !== null) wrong.push({ ...inputs, native: reply })
    })
    expect(wrong).toEqual([])
    expect(built.length).toBeGreaterThan(100)
  }, NATIVE_RUN_BOUND)

  // The other way round: every spot the page refuses, the real game_init
  // refuses too, so that no other caller of the command solves a spot the
  // page calls wrong. A typed list with an entry that is no number is
  // refused for its text alone: the panel reads that entry as 0, so the spot
  // it would send is another one, and nothing the command is sent shows what
  // was typed.
  it('refuses natively every spot that it refuses', () => {
    ranges = [grid(100), grid(100)]
    const numbersOnly = (text) => text.trim() === '' || text.split(',').every((entry) => entry.trim() !== '' && !Number.isNaN(Number(entry)))
    const base = { ...config.$state, board: [51, 47, 43, 39, 35] }
    const others = [
      { addAllInThreshold: -1 },
      { forceAllInThreshold: -1 },
      { mergingThreshold: -1 },
      { rakePercent: 5, rakeCap: 45001 },
      { rakePercent: 100.5 },
      { startingPot: '20.5' },
      { board: [51, 47] },
      { addedLines: 'B30-Q', expectedBoardLength: 5 },
    ].map((inputs) => ({ inputs, spot: { ...base, ...inputs } }))
    const refusedArgs = new Map()
    for (const { inputs, spot } of [...gameFieldSpots(), ...others]) {
      if (!numbersOnly(spot.payoutsText ?? '') || !numbersOnly(spot.stacksText ?? '')) continue
      const refused = buildProblem(ranges, spot)
      if (!refused) continue
      const args = gameInitArgs(spot)
      refusedArgs.set(JSON.stringify(args), { inputs, page: refused.message, args })
    }
    const rows = [...refusedArgs.values()]
    const replies = runCommands([...playerRanges, ...rows.map(({ args }) => ({ cmd: 'game_init', ...args }))])
    const taken = rows.filter((_, i) => replies[2 + i].ok && replies[2 + i].value === null)
    expect(taken.map(({ inputs, page }) => ({ ...inputs, page }))).toEqual([])
    expect(rows.length).toBeGreaterThan(1000)
    for (const { inputs } of others) expect(rows.some((row) => row.inputs === inputs), JSON.stringify(inputs)).toBe(true)
  }, NATIVE_RUN_BOUND)
})
