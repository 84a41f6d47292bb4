import { describe, expect, it } from 'vitest'
import { appendPercentSuffix, sanitizeBetSizes } from '../src/betSizes.js'

describe('sanitizeBetSizes', () => {
  it.each([
    { text: '', raise: false, s: '', valid: true, why: 'nothing typed' },
    { text: '   ', raise: true, s: '', valid: true, why: 'only blanks' },
    { text: ' 33, 75 ', raise: false, s: '33, 75', valid: true, why: 'a list with blanks' },
    { text: '033,50.0', raise: false, s: '33, 50', valid: true, why: 'normal decimal forms' },
    { text: '50 100', raise: false, s: '50, 100', valid: true, why: 'blanks separate too' },
    { text: '33, 75,', raise: false, s: '33, 75', valid: true, why: 'one trailing comma is dropped' },
    { text: '33,,75', raise: false, s: 'Found empty string', valid: false, why: 'an empty piece inside' },
    { text: '33,75,,', raise: false, s: 'Found empty string', valid: false, why: 'only one trailing empty goes' },
    { text: '2.5X, 60', raise: true, s: '2.5x, 60', valid: true, why: 'a multiplier in raise mode, lower-cased' },
    { text: '3x', raise: false, s: 'Multiplicative size is not allowed: 3x', valid: false, why: 'no multiplier for bets' },
    { text: '1x', raise: true, s: 'Multiplier must be greater than 1: 1x', valid: false, why: 'a multiplier of 1' },
    { text: 'x', raise: true, s: 'Invalid multiplicative size: x', valid: false, why: 'no number before x' },
    { text: '-2x', raise: true, s: 'Invalid multiplicative size: -2x', valid: false, why: 'a sign' },
    { text: 'a', raise: false, s: 'Invalid bet size: a', valid: false, why: 'all-in is no size here' },
    { text: '1e2', raise: false, s: 'Invalid bet size: 1e2', valid: false, why: 'an exponent' },
    { text: '0x10', raise: false, s: 'Invalid bet size: 0x10', valid: false, why: 'a hex number' },
    { text: '0b1', raise: false, s: 'Invalid bet size: 0b1', valid: false, why: 'a radix prefix' },
    { text: '+5', raise: false, s: 'Invalid bet size: +5', valid: false, why: 'a sign' },
    { text: 'Infinity', raise: false, s: 'Invalid bet size: infinity', valid: false, why: 'not a decimal number' },
    { text: '1,2,3,4,5,6,7,8', raise: false, s: '1, 2, 3, 4, 5, 6, 7, 8', valid: true, why: 'eight sizes' },
    { text: '1,2,3,4,5,6,7,8,9', raise: false, s: 'Too many bet sizes', valid: false, why: 'nine sizes' },
    { text: '0.0000001', raise: false, s: '0.0000001', valid: true, why: 'a tiny number, never in exponent form' },
    { text: '1000000000000000000000', raise: false, s: '1000000000000000000000', valid: true, why: 'a huge number' },
    { text: '1000000000000000000000x', raise: true, s: '1000000000000000000000x', valid: true, why: 'a huge multiplier' },
    { text: '.50, 7., 00', raise: false, s: '0.5, 7, 0', valid: true, why: 'a point at either end, only zeros' },
  ])('$why: "$text"', ({ text, raise, s, valid }) => {
    expect(sanitizeBetSizes(text, raise)).toEqual({ s, valid })
  })

  // What the native reader gets: each accepted size a plain decimal with its
  // unit (an exponent would read as a geometric size), of the value typed.
  it.each(['0.0000001', '123456789012345678901234', '0.000000000000000000000001', '2.50'])('sends %j as typed', (typed) => {
    const sent = appendPercentSuffix(sanitizeBetSizes(typed, false).s)
    expect(sent).toMatch(/^(\d+\.?\d*|\.\d+)%$/)
    expect(Number(sent.slice(0, -1))).toBe(Number(typed))
  })
})
