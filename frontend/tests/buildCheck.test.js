import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useConfigStore } from '../src/stores/config.js'
import { buildProblem } from '../src/solver/buildCheck.js'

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

  it('checks an ICM spot\'s stacks and payouts instead of the cash rules', () => {
    ranges = [grid(100), grid(100)]
    Object.assign(config, { board: [51, 47, 43], usingICM: true, startingPot: 20.5, effectiveStack: 0 })
    expectRepairs([
      ['oop stack ICM not set', () => (config.oopStackICM = 100)],
      ['ip stack ICM not set', () => (config.ipStackICM = 100)],
      ['payouts not set', () => (config.payoutsICM = [0, 0])],
    ])
  })

  it.each([
    { payouts: '50, 30, abc, 20', stacks: '', expected: 'Payouts: abc is not a number', why: 'a word among the payouts' },
    { payouts: '50, 30, 20', stacks: '2000, -5', expected: 'Stacks: -5 is not a number', why: 'a sign is no plain number' },
    { payouts: '50,, 20', stacks: '', expected: 'Payouts: entry 2 is empty', why: 'an entry left out' },
    { payouts: '50, 30, 20,', stacks: '', expected: 'Payouts: entry 4 is empty', why: 'a trailing comma' },
    { payouts: ' 50 ,30.5, 20', stacks: '2000', expected: null, why: 'numbers with blanks around them' },
    { payouts: '', stacks: '', expected: null, why: 'blank texts are checked as the lists they convert to' },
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
    config.payoutsICM = [50, 30, 20]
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
})
