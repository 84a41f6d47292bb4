import { describe, expect, it } from 'vitest'
import { qelFreqOf, scorePlayQuality } from '../src/trainer/scoring.js'

describe('scorePlayQuality', () => {
  it.each([
    { f: 40, best: 45, quality: 'perfect', why: 'within 5 of the best' },
    { f: 45, best: 45, quality: 'perfect', why: 'the best itself' },
    { f: 95, best: 100, quality: 'perfect', why: 'exactly 5 below' },
    { f: 30, best: 45, quality: 'good', why: 'within 20 of the best' },
    { f: 80, best: 100, quality: 'good', why: 'exactly 20 below' },
    { f: 10, best: 45, quality: 'ok', why: 'far from the best but played 10 %' },
    { f: 79, best: 100, quality: 'ok', why: 'the rule, not the contradicting example, holds: 21 below the best' },
    { f: 9, best: 45, quality: 'bad', why: 'below 10 % and far from the best' },
    { f: 0, best: 100, quality: 'bad', why: 'never played' },
    { f: 3, best: 12, quality: 'good', why: 'a flat strategy keeps rare actions good' },
  ])('$f of best $best is $quality: $why', ({ f, best, quality }) => {
    expect(scorePlayQuality(f, best)).toBe(quality)
  })

  it('marks frequencies below 0.001 % as never played (-2)', () => {
    expect([0, 0.0009, 0.001, 12.5].map(qelFreqOf)).toEqual([-2, -2, 0.001, 12.5])
  })
})
