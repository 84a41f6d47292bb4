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
