import { describe, expect, it } from 'vitest'
import { evDigits, formatFixed, formatGridEv, formatPercent, formatValue, splitDecimals } from '../src/results/numberFormat.js'

describe('number formats', () => {
  it.each([
    { value: 0.049, digits: 1, expected: '0.0', why: 'inside ±0.05 is an unsigned zero' },
    { value: -0.049, digits: 1, expected: '0.0', why: 'no "-0.0"' },
    { value: -0.05, digits: 1, expected: '-0.1', why: 'the bound itself rounds away' },
    { value: 0.0049, digits: 2, expected: '0.00', why: 'two decimals: inside ±0.005' },
    { value: -0.0049, digits: 2, expected: '0.00', why: '' },
    { value: -0.00049, digits: 3, expected: '0.000', why: 'three decimals: inside ±0.0005' },
    { value: 0.0006, digits: 3, expected: '0.001', why: '' },
    { value: Infinity, digits: 1, expected: '∞', why: 'infinities' },
    { value: -Infinity, digits: 2, expected: '-∞', why: '' },
    { value: NaN, digits: 1, expected: '-', why: 'a missing value' },
  ])('$value with $digits decimals is $expected ($why)', ({ value, digits, expected }) => {
    expect(formatFixed(value, digits)).toBe(expected)
  })

  it.each([
    [9.9994, '9.999'],
    [-12.345, '-12.35'],
    [99.994, '99.99'],
    [150.26, '150.3'],
    [-0.0004, '0.000'],
  ])('value format of %d is %s', (value, expected) => {
    expect(formatValue(value)).toBe(expected)
  })

  it('writes percentages with one decimal', () => {
    expect(formatPercent(0.4567)).toBe('45.7')
    expect(formatPercent(-0.0004)).toBe('0.0')
  })

  it.each([
    [9.9994, 3],
    [9.9995, 2],
    [99.994, 2],
    [99.995, 1],
    [NaN, 3],
  ])('the largest EV %d gives %d decimals', (largest, digits) => {
    expect(evDigits(largest)).toBe(digits)
  })

  it('drops the decimals of grid EVs from 999.95 in magnitude', () => {
    expect(formatGridEv(999.94, 1)).toBe('999.9')
    expect(formatGridEv(999.95, 1)).toBe('1000')
    expect(formatGridEv(-1234.5, 2)).toBe('-1235')
  })

  it('splits a number text at its decimal point', () => {
    expect(splitDecimals('-12.35')).toEqual(['-12', '.35'])
    expect(splitDecimals('1000')).toEqual(['1000', ''])
  })
})
