import { describe, expect, it } from 'vitest'
import { gameFieldNotices, gameFieldProblem, gameFieldProblems, gameFieldReadings } from '../src/gameFieldChecks.js'
import { saveProblem } from '../src/configChecks.js'

// A tournament spot that passes every rule; cases change a field or two.
const icmSpot = (change = {}) => ({
  usingICM: true,
  startingPot: 20,
  effectiveStack: 100,
  rakePercent: 0,
  rakeCap: 0,
  oopStackICM: 1000,
  ipStackICM: 1500,
  payoutsText: '50, 30, 20',
  stacksText: '2000, 300',
  ...change,
})
const cashSpot = (change = {}) => icmSpot({ usingICM: false, ...change })
// what the save permission needs besides: no sizes, thresholds or lines
const saneSaved = {
  ...cashSpot(),
  addAllInThreshold: 0, forceAllInThreshold: 0, mergingThreshold: 0, expectedBoardLength: 0, addedLines: '', removedLines: '',
}
const THOUSANDS = 'starts with 0; entries are separated by commas and take no thousands separators (1000, not 1,000)'
const BLANKS = 'has blanks between numbers; separate entries with commas (500, 300) and write no thousands separators (1000, not 1 000)'
const DECIMAL_POINT = 'has a decimal point; chips and payouts are whole numbers, written without separators (1000, not 1.000)'
const MIXED = 'some commas have a blank after them and some do not, as thousands separators would; write no thousands separators (1000, not 1,000)'

describe('the game fields', () => {
  it.each([
    { value: 15000, problem: undefined },
    { value: '100', problem: undefined, why: 'a numeric text' },
    { value: 15001, problem: 'Starting pot is too large' },
    { value: 20.5, problem: 'Starting pot must be an integer' },
    { value: 0, problem: 'Starting pot must be positive' },
    { value: '', problem: 'Starting pot must be positive', why: 'an emptied input' },
    { value: NaN, problem: 'Starting pot must be positive', why: 'a number missing from a file' },
  ])('starting pot $value in both tabs: $problem', ({ value, problem }) => {
    expect(gameFieldProblems(cashSpot({ startingPot: value })).startingPot).toBe(problem)
    expect(gameFieldProblems(icmSpot({ startingPot: value })).startingPot).toBe(problem)
  })

  it('bounds the rake and its cap in the cash tab only', () => {
    const rake = (rakePercent) => gameFieldProblems(cashSpot({ rakePercent })).rakePercent ?? null
    const cap = (rakeCap) => gameFieldProblems(cashSpot({ rakeCap })).rakeCap ?? null
    expect([0, 100, 37.5, -0.5, 100.5].map(rake)).toEqual([
      null, null, null, 'Rake must be non-negative', 'Rake must not exceed 100%',
    ])
    expect([0, 45000, 45001, -1].map(cap)).toEqual([
      null, null, 'Rake cap must not exceed 45000', 'Rake cap must be non-negative',
    ])
    expect(gameFieldProblems(icmSpot({ rakePercent: 101, rakeCap: -1 }))).toEqual({})
  })

  it.each([
    { change: {}, problems: {}, why: 'a sane tournament spot' },
    { change: { oopStackICM: 20000 }, problems: { oopStackICM: 'OOP stack ICM must not exceed 15000' }, why: 'a stack above the limit' },
    { change: { ipStackICM: 999.5 }, problems: { ipStackICM: 'IP stack ICM must be an integer' }, why: 'half a chip' },
    { change: { oopStackICM: 0 }, problems: { oopStackICM: 'oop stack ICM not set' }, why: 'a stack not set: the effective stack is not measured against it' },
    { change: { effectiveStack: 50.5 }, problems: { effectiveStack: 'Effective stack must be an integer' }, why: 'a decimal effective stack' },
    { change: { startingPot: 20.5 }, problems: { startingPot: 'Starting pot must be an integer' }, why: 'a decimal pot' },
    { change: { effectiveStack: 1001 }, problems: { effectiveStack: 'Effective stack must not exceed the smaller ICM stack (1000)' }, why: 'more than a player has' },
    { change: { payoutsText: '' }, problems: { payouts: 'payouts not set' }, why: 'no payouts' },
    { change: { payoutsText: '0' }, problems: { payouts: 'payouts not set' }, why: 'a lone 0 payout' },
    { change: { payoutsText: '0, 0' }, problems: { payouts: 'Payouts add up to 0: no place is paid' }, why: 'payouts that pay nothing' },
    { change: { payoutsText: '1000, 500, 300, 0' }, problems: {}, why: 'an unpaid place among paid ones' },
    { change: { payoutsText: '37.5, 25, 12.5' }, problems: { payouts: 'Payouts: 37.5 is not a whole number' }, why: 'decimal payouts' },
    { change: { payoutsText: '50, 3000000000' }, problems: { payouts: 'Payouts: 3000000000 is larger than 2147483647' }, why: 'a payout beyond the native integers' },
    { change: { payoutsText: '2147483647' }, problems: {}, why: 'the largest payout' },
    { change: { payoutsText: '2000000000, 2000000000' }, problems: { payouts: 'Payouts add up to more than 2147483647' }, why: 'a total the native sum cannot hold' },
    { change: { payoutsText: '1000, 500, x' }, problems: { payouts: 'Payouts: x is not a number' }, why: 'an entry that would convert to 0' },
    { change: { payoutsText: '1000,,500' }, problems: { payouts: 'Payouts: entry 2 is empty' }, why: 'an empty entry' },
    { change: { payoutsText: '1000, 500,' }, problems: { payouts: 'Payouts: entry 3 is empty' }, why: 'a trailing comma' },
    { change: { payoutsText: '1e3, 500' }, problems: { payouts: 'Payouts: 1e3 is not a number' }, why: 'an exponent' },
    { change: { stacksText: '' }, problems: {}, why: 'no other player: heads-up' },
    { change: { stacksText: '  ' }, problems: {}, why: 'blanks only' },
    { change: { stacksText: '0' }, problems: {}, why: 'a lone 0, as older saved configurations hold' },
    { change: { stacksText: '2000, 0, 300' }, problems: { stacks: 'Stacks: entry 2 is 0; list only the players who still have chips' }, why: 'a busted player among others' },
    { change: { stacksText: '2000, -5' }, problems: { stacks: 'Stacks: -5 is negative' }, why: 'a negative stack' },
    { change: { payoutsText: '50, -10' }, problems: { payouts: 'Payouts: -10 is negative' }, why: 'a negative payout' },
    { change: { payoutsText: '50, - 10' }, problems: { payouts: 'Payouts: - 10 is negative' }, why: 'a negative payout with a blank after the sign' },
    { change: { payoutsText: '50, +10' }, problems: { payouts: 'Payouts: +10 is not a number' }, why: 'a plus sign' },
    { change: { payoutsText: '1,000, 500, 300' }, problems: { payouts: `Payouts: 000 ${THOUSANDS}` }, why: 'a thousands separator would pay 1 and 0' },
    { change: { payoutsText: '05, 3' }, problems: { payouts: `Payouts: 05 ${THOUSANDS}` }, why: 'a leading zero' },
    { change: { payoutsText: '50, 30, 00' }, problems: { payouts: `Payouts: 00 ${THOUSANDS}` }, why: 'two zeros' },
    { change: { payoutsText: '50, 0.5' }, problems: { payouts: 'Payouts: 0.5 is not a whole number' }, why: 'a fraction is no thousands piece' },
    { change: { stacksText: '10,000, 8000' }, problems: { stacks: `Stacks: 000 ${THOUSANDS}` }, why: 'a thousands separator in a stack' },
    { change: { stacksText: '10 00' }, problems: { stacks: `Stacks: 10 00 ${BLANKS}` }, why: 'two numbers in one entry' },
    { change: { payoutsText: '50 30 20' }, problems: { payouts: `Payouts: 50 30 20 ${BLANKS}` }, why: 'payouts typed without commas' },
    { change: { stacksText: '2000  300' }, problems: { stacks: `Stacks: 2000  300 ${BLANKS}` }, why: 'stacks typed without commas' },
    { change: { payoutsText: '50, 30 x' }, problems: { payouts: 'Payouts: 30 x is not a number' }, why: 'a word is no missing comma' },
    { change: { payoutsText: 'abc' }, problems: { payouts: 'Payouts: abc is not a number' }, why: 'a lone word says what it is, not "not set"' },
    { change: { stacksText: '2000.5' }, problems: { stacks: 'Stacks: 2000.5 is not a whole number' }, why: 'a decimal stack' },
    { change: { stacksText: '3000000000' }, problems: { stacks: 'Stacks: 3000000000 is larger than 2147483647' }, why: 'a stack beyond the native integers' },
    { change: { stacksText: '15000, 9000' }, problems: {}, why: 'other players at the limit of the two in the hand' },
    { change: { stacksText: '150000, 90000' }, problems: { stacks: 'Stacks: 150000 must not exceed 15000' }, why: 'other players above the limit' },
    { change: { stacksText: '2000, 15001' }, problems: { stacks: 'Stacks: 15001 must not exceed 15000' }, why: 'one chip above the limit' },
    { change: { stacksText: Array(18).fill(500).join(', ') }, problems: {}, why: 'twenty players, the most ICM takes' },
    { change: { stacksText: Array(19).fill(500).join(', ') }, problems: { stacks: 'ICM takes at most 20 players: Stacks may list at most 18 others' }, why: 'twenty-one players' },
  ])('tournament: $why', ({ change, problems }) => {
    expect(gameFieldProblems(icmSpot(change))).toEqual(problems)
  })

  // What each typed text of the ICM tab comes to: the message that refuses it,
  // or what the field says it was read as (a stack field says nothing then).
  const CONFIG_KEYS = { payouts: 'payoutsText', stacks: 'stacksText' }
  const outcome = (field, typed, change = {}) => {
    const spot = icmSpot({ ...change, [CONFIG_KEYS[field] ?? field]: typed })
    return gameFieldProblems(spot)[field] ?? gameFieldReadings(spot)[field] ?? null
  }
  const PLACES_READ = (places) => `Read as ${places.length} places paid: ${places.join(', ')}`
  const STACKS_READ = (stacks) => `Read as ${stacks.length} other players: ${stacks.join(', ')}; ${stacks.length + 2} players left, OOP and IP included`
  it.each([
    { field: 'payouts', typed: '2,750, 1,250, 750', expected: `Payouts: ${MIXED}`, why: 'thousands separators among separating commas' },
    { field: 'payouts', typed: '1,250,750, 500', expected: `Payouts: ${MIXED}`, why: 'the other way round' },
    { field: 'payouts', typed: '1.000, 500, 300', expected: `Payouts: 1.000 ${DECIMAL_POINT}`, why: 'a point as thousands separator' },
    { field: 'payouts', typed: '1.500, 500', expected: `Payouts: 1.500 ${DECIMAL_POINT}`, why: 'one and a half, or fifteen hundred' },
    { field: 'payouts', typed: '100.0, 50', expected: `Payouts: 100.0 ${DECIMAL_POINT}`, why: 'a whole number with a point' },
    { field: 'payouts', typed: '37.5, 25', expected: 'Payouts: 37.5 is not a whole number', why: 'a fraction' },
    { field: 'payouts', typed: '1 000, 500', expected: `Payouts: 1 000 ${BLANKS}`, why: 'a blank as thousands separator' },
    { field: 'payouts', typed: '000', expected: `Payouts: 000 ${THOUSANDS}`, why: 'a lone 000 is no payout left unset' },
    { field: 'payouts', typed: '500,300,200', expected: PLACES_READ([500, 300, 200]), why: 'commas alone throughout' },
    { field: 'payouts', typed: '500, 300, 200', expected: PLACES_READ([500, 300, 200]), why: 'a blank after every comma' },
    { field: 'payouts', typed: '500 ,300', expected: PLACES_READ([500, 300]), why: 'blanks before commas only' },
    { field: 'payouts', typed: '5,3,2', expected: PLACES_READ([5, 3, 2]), why: 'small payouts' },
    { field: 'payouts', typed: '2750, 1250, 750', expected: PLACES_READ([2750, 1250, 750]), why: 'the same payouts, written right' },
    { field: 'payouts', typed: '2,750,1,250,750', expected: PLACES_READ([2, 750, 1, 250, 750]), why: 'written one way throughout: read so, and shown' },
    { field: 'payouts', typed: '100', expected: 'Read as 1 place paid: 100', why: 'winner takes all' },
    { field: 'payouts', typed: '1000, 500, 300, 0', expected: 'Read as 4 places, 3 paid: 1000, 500, 300, 0', why: 'an unpaid place' },
    { field: 'stacks', typed: '12,500, 8,750', expected: `Stacks: ${MIXED}`, why: 'two stacks, not four' },
    { field: 'stacks', typed: '12.000, 8.000', expected: `Stacks: 12.000 ${DECIMAL_POINT}`, why: 'points as thousands separators' },
    { field: 'stacks', typed: '12 500', expected: `Stacks: 12 500 ${BLANKS}`, why: 'a blank as thousands separator' },
    { field: 'stacks', typed: '12500, 8750', expected: STACKS_READ([12500, 8750]), why: 'the same stacks, written right' },
    { field: 'stacks', typed: '12500,8750', expected: STACKS_READ([12500, 8750]), why: 'commas alone' },
    { field: 'stacks', typed: '800', expected: 'Read as 1 other player: 800; 3 players left, OOP and IP included', why: 'one other player' },
    { field: 'stacks', typed: '', expected: 'Read as no other players: 2 players left, OOP and IP included', why: 'heads-up' },
    { field: 'stacks', typed: '0', expected: 'Read as no other players: 2 players left, OOP and IP included', why: 'a lone 0 is nobody' },
    { field: 'oopStackICM', typed: '4.000', expected: `OOP stack ICM: 4.000 ${DECIMAL_POINT}`, why: 'four chips or four thousand' },
    { field: 'oopStackICM', typed: '4,000', expected: 'OOP stack ICM: 4,000 takes no thousands separators (1000, not 1,000)', why: 'a comma' },
    { field: 'oopStackICM', typed: '4 000', expected: 'OOP stack ICM: 4 000 takes no thousands separators (1000, not 1 000)', why: 'a blank' },
    { field: 'oopStackICM', typed: ' 4000 ', expected: null, why: 'blanks around the number' },
    { field: 'oopStackICM', typed: 'abc', expected: 'OOP stack ICM: abc is not a number', why: 'a word is no unset stack' },
    { field: 'ipStackICM', typed: '-5', expected: 'IP stack ICM must be positive, not -5', why: 'a negative stack is no unset stack' },
    { field: 'ipStackICM', typed: -5, expected: 'IP stack ICM must be positive, not -5', why: 'a negative number from a file' },
    { field: 'ipStackICM', typed: '', expected: 'ip stack ICM not set', why: 'an emptied field' },
    { field: 'ipStackICM', typed: '999.5', expected: 'IP stack ICM must be an integer', why: 'half a chip' },
    { field: 'ipStackICM', typed: 4000, expected: null, why: 'a number from a file' },
  ])('reads $field "$typed": $why', ({ field, typed, expected }) => {
    expect(outcome(field, typed, { oopStackICM: 4000, ipStackICM: 4000 })).toBe(expected)
  })

  // The pot, the effective stack, the rake and its cap, typed as text: read
  // as meant, or refused for what was typed; what reads meets the field's own
  // rules, with their messages. The rake cap takes decimals, and the rake, a
  // percent, never has thousands.
  const cashOutcome = (field, typed) => gameFieldProblems(cashSpot({ [field]: typed }))[field] ?? null
  const SEPARATORS = (name, typed, separator) => `${name}: ${typed} takes no thousands separators (1000, not 1${separator}000)`
  it.each([
    { field: 'startingPot', typed: '4.000', expected: `Starting pot: 4.000 ${DECIMAL_POINT}`, why: 'four chips or four thousand' },
    { field: 'startingPot', typed: '4,000', expected: SEPARATORS('Starting pot', '4,000', ','), why: 'a comma' },
    { field: 'startingPot', typed: '1 500', expected: SEPARATORS('Starting pot', '1 500', ' '), why: 'a blank' },
    { field: 'startingPot', typed: '1.500.000', expected: `Starting pot: 1.500.000 ${DECIMAL_POINT}`, why: 'two points' },
    { field: 'startingPot', typed: '1500', expected: null, why: 'written right' },
    { field: 'startingPot', typed: ' 1500 ', expected: null, why: 'blanks around it' },
    { field: 'startingPot', typed: '20.5', expected: 'Starting pot must be an integer', why: 'half a chip keeps its message' },
    { field: 'startingPot', typed: '-5', expected: 'Starting pot must be positive', why: 'a negative pot keeps its message' },
    { field: 'startingPot', typed: '15001', expected: 'Starting pot is too large', why: 'over the limit' },
    { field: 'startingPot', typed: '', expected: 'Starting pot must be positive', why: 'emptied' },
    { field: 'startingPot', typed: 'abc', expected: 'Starting pot: abc is not a number', why: 'a word' },
    { field: 'startingPot', typed: '1e3', expected: 'Starting pot: 1e3 is not a number', why: 'an exponent' },
    { field: 'effectiveStack', typed: '4.000', expected: `Effective stack: 4.000 ${DECIMAL_POINT}`, why: 'four chips or four thousand' },
    { field: 'effectiveStack', typed: '4,000', expected: SEPARATORS('Effective stack', '4,000', ','), why: 'a comma' },
    { field: 'effectiveStack', typed: '1 500', expected: SEPARATORS('Effective stack', '1 500', ' '), why: 'a blank' },
    { field: 'effectiveStack', typed: '100.0', expected: `Effective stack: 100.0 ${DECIMAL_POINT}`, why: 'a whole number with a point' },
    { field: 'effectiveStack', typed: '-4.000', expected: `Effective stack: -4.000 ${DECIMAL_POINT}`, why: 'the sign is quoted too' },
    { field: 'effectiveStack', typed: '99.5', expected: 'Effective stack must be an integer', why: 'half a chip' },
    { field: 'effectiveStack', typed: '20000', expected: 'Effective stack is too large', why: 'over the limit' },
    { field: 'effectiveStack', typed: '0', expected: 'Effective stack must be positive', why: 'nothing behind' },
    { field: 'rakeCap', typed: '4.000', expected: 'Rake cap: 4.000 has a point before three digits, which may separate thousands; write no thousands separators (1000, not 1.000)', why: 'four chips or four thousand' },
    { field: 'rakeCap', typed: '4,000', expected: `${SEPARATORS('Rake cap', '4,000', ',')} and a point before decimals (2.5, not 2,5)`, why: 'thousands or a decimal comma' },
    { field: 'rakeCap', typed: '1 500', expected: SEPARATORS('Rake cap', '1 500', ' '), why: 'a blank' },
    { field: 'rakeCap', typed: '2.5', expected: null, why: 'a cap of two and a half chips' },
    { field: 'rakeCap', typed: '0.125', expected: null, why: 'no thousands start with 0' },
    { field: 'rakeCap', typed: '4.0', expected: null, why: 'a decimal that says nothing else' },
    { field: 'rakeCap', typed: '45001', expected: 'Rake cap must not exceed 45000', why: 'over the limit' },
    { field: 'rakeCap', typed: '-1', expected: 'Rake cap must be non-negative', why: 'negative' },
    { field: 'rakeCap', typed: '', expected: null, why: 'emptied: no cap, as ever' },
    { field: 'rakePercent', typed: '2,5', expected: 'Rake: 2,5 is one number, with a point before decimals (2.5, not 2,5)', why: 'a decimal comma' },
    { field: 'rakePercent', typed: '2 5', expected: 'Rake: 2 5 is one number, with a point before decimals (2.5, not 2,5)', why: 'a blank' },
    { field: 'rakePercent', typed: '2.5', expected: null, why: 'a decimal point' },
    { field: 'rakePercent', typed: '5.000', expected: null, why: 'a percent has no thousands: five' },
    { field: 'rakePercent', typed: '5%', expected: null, why: 'with its sign, as the label shows it' },
    { field: 'rakePercent', typed: '2,5 %', expected: 'Rake: 2,5 is one number, with a point before decimals (2.5, not 2,5)', why: 'a decimal comma before the sign' },
    { field: 'rakePercent', typed: '%', expected: 'Rake: % is not a number', why: 'the sign alone' },
    { field: 'startingPot', typed: '50%', expected: 'Starting pot: 50% is not a number', why: 'only the rake is a percent' },
    { field: 'rakePercent', typed: '100.5', expected: 'Rake must not exceed 100%', why: 'over the limit' },
  ])('reads $field "$typed": $why', ({ field, typed, expected }) => {
    expect(cashOutcome(field, typed)).toBe(expected)
    // the save permission holds the pot, the stack and the rake to the same reading
    if (expected?.includes(`: ${typed} `)) expect(saveProblem({ ...saneSaved, [field]: typed })).toBe(expected)
  })

  // Whatever a field is refused for, the example its advice gives, typed into
  // that field instead, is accepted.
  // A value's advice ("(900)") is accepted in the spot it was given for; a
  // way of writing ("(1000, not 1,000)") is read as typed and accepted in a
  // spot whose other fields leave room for its value.
  it('gives advice that is itself accepted', () => {
    const typed = [
      '1,000', '1.000', '1 000', '000', '00', '05', '-5', '- 5', '12,500, 8,750', '2,750, 1,250, 750', '50 30 20', '10 00',
      '4.0', '4.5', '.5', 'abc', '1e3', '', '0', '0, 0', ',', '1,,2', '100, 100', '3000000000', '2000000000, 2000000000',
      '15001', '20000', '-1.000', Array(19).fill(500).join(', '), '2000, 0', '12.000, 8.000', '2,5', '1.500', '4.000', '1000',
    ]
    const icmFields = ['payouts', 'stacks', 'oopStackICM', 'ipStackICM', 'effectiveStack', 'startingPot']
    const tabs = [
      ...[{}, { stacksText: '' }, { oopStackICM: 900 }].map((change) => ({ spot: icmSpot, change, fields: icmFields })),
      { spot: cashSpot, change: {}, fields: ['startingPot', 'effectiveStack', 'rakePercent', 'rakeCap'] },
    ]
    const outcomeIn = (spot, change, field, text) => {
      const typedSpot = spot({ ...change, [CONFIG_KEYS[field] ?? field]: text })
      return gameFieldProblems(typedSpot)[field] ?? gameFieldReadings(typedSpot)[field] ?? null
    }
    const checked = []
    for (const { spot, change, fields } of tabs) {
      for (const field of fields) {
        for (const text of typed) {
          const message = outcomeIn(spot, change, field, text)
          if (message?.startsWith('Read as')) continue
          // "(1000, not 1,000)", "(500, 300)", "as in 50, 30", "(900)"
          for (const [, bracketed, writing, asIn] of (message ?? '').matchAll(/\((.+?)(, not [^)]*)?\)|as in ([^;]+)/g)) {
            const example = bracketed ?? asIn
            const after = outcomeIn(spot, writing ? {} : change, field, example)
            checked.push({ field, text, message, example, after })
          }
        }
      }
    }
    const refused = checked.filter(({ after }) => after !== null && !after.startsWith('Read as'))
    expect(refused).toEqual([])
    // every kind of advice was put to the test, the effective stack's too
    expect(new Set(checked.map(({ example }) => example))).toEqual(new Set(['1000', '500, 300', '900', '2.5']))
    expect(new Set(checked.map(({ field }) => field))).toEqual(new Set([...icmFields, 'rakePercent', 'rakeCap']))
  })

  // Every player left is sure of the last paid place among as many places as
  // there are players: what they contest is what the places above it pay more.
  const NOTHING_CONTESTED = { payouts: 'No prize money is contested: every remaining player is paid the same' }
  it.each([
    { payouts: '100, 100', stacks: '', problems: NOTHING_CONTESTED, why: 'heads-up, both places paid the same' },
    { payouts: '50, 50, 50', stacks: '800', problems: NOTHING_CONTESTED, why: 'three players, three equal places' },
    { payouts: '100, 100, 50', stacks: '0', problems: NOTHING_CONTESTED, why: 'heads-up: third place is already paid out' },
    { payouts: '30, 100, 100', stacks: '', problems: NOTHING_CONTESTED, why: 'payouts in any order' },
    { payouts: '50, 50, 50', stacks: '800, 900', problems: {}, why: 'four players for three equal places: one goes without' },
    { payouts: '100', stacks: '', problems: {}, why: 'heads-up, winner takes all' },
    { payouts: '100, 99', stacks: '', problems: {}, why: 'one chip of prize contested' },
    { payouts: '50, 50, 50, 0', stacks: '800', problems: NOTHING_CONTESTED, why: 'three players: an unpaid fourth place changes nothing' },
  ])('tournament with nothing contested: $why', ({ payouts, stacks, problems }) => {
    expect(gameFieldProblems(icmSpot({ payoutsText: payouts, stacksText: stacks }))).toEqual(problems)
  })

  it('leaves the tournament fields to the ICM tab', () => {
    const tournamentless = { oopStackICM: 0, ipStackICM: 20000, payoutsText: '0, 0', stacksText: '5, 0', effectiveStack: 5000 }
    expect(gameFieldProblems(cashSpot(tournamentless))).toEqual({})
  })

  it('gives the first refusal of the rules in order, with a console line for unset payouts', () => {
    const spot = icmSpot({ startingPot: 20.5, oopStackICM: 0, ipStackICM: 20000, payoutsText: '', stacksText: '1, 0' })
    const order = []
    for (const [field, repair] of [
      ['oopStackICM', { oopStackICM: 1000 }],
      ['payouts', { payoutsText: '70, 30' }],
      ['startingPot', { startingPot: 20 }],
      ['ipStackICM', { ipStackICM: 1500 }],
      ['stacks', { stacksText: '' }],
    ]) {
      order.push(gameFieldProblem(spot).field)
      expect(gameFieldProblems(spot)[field]).toBe(gameFieldProblem(spot).message)
      Object.assign(spot, repair)
    }
    expect(order).toEqual(['oopStackICM', 'payouts', 'startingPot', 'ipStackICM', 'stacks'])
    expect(gameFieldProblem(spot)).toBeNull()
    expect(gameFieldProblem(icmSpot({ payoutsText: ' 0 ' }))).toEqual({ field: 'payouts', message: 'payouts not set', print: '0' })
  })

  // A notice, not a refusal: the spot builds, but plays shallower than the
  // tournament it is paid in.
  const SHALLOW = 'Below the smaller ICM stack (4100): the tree stops at 100 chips, before all-in, while ICM pays as if the stacks were deeper'
  it.each([
    { change: { effectiveStack: 100 }, notices: { effectiveStack: SHALLOW }, why: 'the stack Clear leaves, below both' },
    { change: { effectiveStack: 4100 }, notices: {}, why: 'the smaller stack: all-in is all-in' },
    { change: { effectiveStack: 4099, oopStackICM: 5300, ipStackICM: 4100 }, notices: { effectiveStack: SHALLOW.replace('at 100', 'at 4099') }, why: 'one chip short, the smaller stack IP' },
    { change: { effectiveStack: 4101 }, notices: {}, why: 'above: refused, not noted' },
    { change: { effectiveStack: 100, ipStackICM: 0 }, notices: {}, why: 'an ICM stack not set is refused' },
    { change: { effectiveStack: 100, ipStackICM: 20000 }, notices: {}, why: 'an ICM stack above the limit is refused' },
    { change: { effectiveStack: 100, usingICM: false }, notices: {}, why: 'a cash game has no tournament stacks' },
    { change: { effectiveStack: 100, payoutsText: '' }, notices: { effectiveStack: SHALLOW }, why: 'other fields refused: the stacks still play short' },
  ])('notices: $why', ({ change, notices }) => {
    const spot = icmSpot({ oopStackICM: 4100, ipStackICM: 5300, ...change })
    expect(gameFieldNotices(spot)).toEqual(notices)
    // a field is noted or refused, never both
    if (notices.effectiveStack) expect(gameFieldProblems(spot).effectiveStack).toBeUndefined()
  })
})
