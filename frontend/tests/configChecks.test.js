import { describe, expect, it } from 'vitest'
import { appendPercentSuffix, sanitizeBetSizes } from '../src/betSizes.js'
import { formatLineString } from '../src/actionLines.js'
import { SIZE_FIELDS, linesProblem, saveProblem } from '../src/configChecks.js'

describe('appendPercentSuffix', () => {
  it.each([
    { text: '', native: '', why: 'no sizes' },
    { text: '33, 75', native: '33%,75%', why: 'bare numbers are pot percentages' },
    { text: '2.5x, 75', native: '2.5x,75%', why: 'a multiplier keeps its unit' },
    { text: 'a,100c,2e,100c3r', native: 'a,100c,2e,100c3r', why: 'every native unit stays' },
    { text: ' 50 ', native: '50%', why: 'trimmed' },
  ])('$why: "$text" -> "$native"', ({ text, native }) => {
    expect(appendPercentSuffix(text)).toBe(native)
  })

  it('turns a checked bet text into the native text', () => {
    const { s } = sanitizeBetSizes('33 , 75', false)
    expect(s).toBe('33, 75')
    expect(appendPercentSuffix(s)).toBe('33%,75%')
  })
})

describe('sanitizeBetSizes on the sizes users type', () => {
  it.each([
    { text: '2.5x,75', raise: true, s: '2.5x, 75', valid: true },
    { text: '2.5x', raise: false, s: 'Multiplicative size is not allowed: 2.5x', valid: false },
    { text: '50c', raise: false, s: 'Invalid bet size: 50c', valid: false },
    { text: '10,20,30,40,50,60,70,80', raise: true, s: '10, 20, 30, 40, 50, 60, 70, 80', valid: true },
  ])('"$text" -> "$s"', ({ text, raise, s, valid }) => {
    expect(sanitizeBetSizes(text, raise)).toEqual({ s, valid })
  })
})

describe('formatLineString', () => {
  it.each([
    { line: '(Root)', words: '(Root)' },
    { line: 'B30-C|X-X', words: 'Bet 30 - Call, Check - Check' },
    { line: 'X-B30-C|X-X|B60', words: 'Check - Bet 30 - Call, Check - Check, Bet 60' },
    { line: 'B50-R150-A1000', words: 'Bet 50 - Raise 150 - All-in 1000' },
    { line: 'F', words: 'Fold' },
    { line: 'B', words: 'Bet 0' },
    { line: 'Q', words: 'Invalid line string' },
    { line: 'B30-C|X-Y', words: 'Invalid line string' },
    { line: 'undefined', words: 'Invalid line string' },
  ])('"$line" reads "$words"', ({ line, words }) => {
    expect(formatLineString(line)).toBe(words)
  })
})

describe('the size fields', () => {
  it('names the twelve size fields in their order', () => {
    expect(SIZE_FIELDS.map((field) => field.name)).toEqual([
      'OOP flop bet', 'OOP flop raise', 'OOP turn bet', 'OOP turn raise', 'OOP river bet', 'OOP river raise',
      'IP flop bet', 'IP flop raise', 'IP turn bet', 'IP turn raise', 'IP river bet', 'IP river raise',
    ])
    expect(SIZE_FIELDS.filter((field) => field.raise).map((field) => field.key)).toEqual([
      'oopFlopRaise', 'oopTurnRaise', 'oopRiverRaise', 'ipFlopRaise', 'ipTurnRaise', 'ipRiverRaise',
    ])
  })
})

const saneConfig = () => ({
  startingPot: 20,
  effectiveStack: 100,
  rakePercent: 5,
  rakeCap: 3,
  ...Object.fromEntries(SIZE_FIELDS.map(({ key }) => [key, ''])),
  addAllInThreshold: 150,
  forceAllInThreshold: 20,
  mergingThreshold: 10,
  expectedBoardLength: 0,
  addedLines: '',
  removedLines: '',
})

describe('save permission', () => {
  it.each([
    { change: {}, problem: null, why: 'a sane configuration' },
    { change: { startingPot: 0 }, problem: 'Starting pot must be positive' },
    { change: { startingPot: NaN }, problem: 'Starting pot must be positive', why: 'a number missing from a file' },
    { change: { startingPot: 15001 }, problem: 'Starting pot must not exceed 15000' },
    { change: { startingPot: 20.5 }, problem: 'Starting pot must be an integer' },
    { change: { startingPot: 15000, effectiveStack: 15000 }, problem: null, why: 'the limits themselves' },
    { change: { effectiveStack: -5 }, problem: 'Effective stack must be positive' },
    { change: { effectiveStack: 20000 }, problem: 'Effective stack must not exceed 15000' },
    { change: { effectiveStack: '99.5' }, problem: 'Effective stack must be an integer' },
    { change: { rakePercent: -1 }, problem: 'Rake must be non-negative' },
    { change: { rakePercent: 101 }, problem: 'Rake must not exceed 100%' },
    { change: { rakeCap: -1 }, problem: 'Rake cap must be non-negative' },
    { change: { rakeCap: 45000 }, problem: null },
    { change: { rakeCap: 45001 }, problem: 'Rake cap must not exceed 45000' },
    // the fields hold the text typed when it does not read as a number
    { change: { startingPot: '4.000' }, problem: 'Starting pot: 4.000 has a decimal point; chips and payouts are whole numbers, written without separators (1000, not 1.000)', why: 'four chips or four thousand' },
    { change: { effectiveStack: '4,000' }, problem: 'Effective stack: 4,000 takes no thousands separators (1000, not 1,000)' },
    { change: { rakePercent: '2,5' }, problem: 'Rake: 2,5 is one number, with a point before decimals (2.5, not 2,5)' },
    { change: { rakeCap: '1.500' }, problem: 'Rake cap: 1.500 has a point before three digits, which may separate thousands; write no thousands separators (1000, not 1.000)' },
    { change: { startingPot: ' 1500 ', rakePercent: '2.5', rakeCap: '0.5' }, problem: null, why: 'texts that read as numbers' },
    { change: { oopTurnRaise: '1x' }, problem: 'OOP turn raise: Multiplier must be greater than 1: 1x' },
    { change: { ipRiverBet: '50c', oopFlopBet: '1,2,3,4,5,6,7,8,9' }, problem: 'OOP flop bet: Too many bet sizes', why: 'the first field in order' },
    { change: { mergingThreshold: -1 }, problem: 'Merging threshold must be non-negative' },
    { change: { forceAllInThreshold: -1 }, problem: 'Force all-in threshold must be non-negative' },
    { change: { addAllInThreshold: -1 }, problem: 'Add all-in threshold must be non-negative' },
    { change: { addedLines: 'B30-R90', expectedBoardLength: 3 }, problem: null, why: 'lines for a flop' },
    { change: { addedLines: 'B30-R90', expectedBoardLength: 0 }, problem: 'Invalid configurations (loaded broken configurations?)', why: 'lines without a board length' },
    { change: { expectedBoardLength: 4 }, problem: 'Invalid configurations (loaded broken configurations?)', why: 'a board length without lines' },
    { change: { removedLines: 'X-X', expectedBoardLength: 6 }, problem: 'Invalid configurations (loaded broken configurations?)', why: 'no such board' },
    { change: { removedLines: 'X-Q', expectedBoardLength: 3 }, problem: 'Invalid line found (loaded broken configurations?)' },
    { change: { addedLines: 'undefined', removedLines: 'undefined', expectedBoardLength: 3 }, problem: 'Invalid line found (loaded broken configurations?)', why: 'lines missing from a file' },
  ])('$problem ($why)', ({ change, problem }) => {
    expect(saveProblem({ ...saneConfig(), ...change })).toBe(problem)
  })

  it('checks lines on their own for the run-solver screen', () => {
    expect(linesProblem({ ...saneConfig(), addedLines: 'B30-C|X-X,B30-R90', expectedBoardLength: 3 })).toBeNull()
  })
})
