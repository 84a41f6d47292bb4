import { describe, expect, it } from 'vitest'
import { cleanRangeText, rangeTextProblem, SELECT_ALL_TEXT } from '../src/rangeText.js'

describe('the page check of a range text', () => {
  it.each([
    { typed: 'AKs, QQ+ : 0.5', cleaned: 'AKs,QQ+:0.5', problem: null, why: 'blanks around separators go' },
    { typed: '  QQ - 99 ,  AK ', cleaned: 'QQ-99,AK', problem: null, why: 'a dash range, outer blanks' },
    { typed: '', cleaned: '', problem: null, why: 'the empty range' },
    { typed: 'AKs,', cleaned: 'AKs,', problem: null, why: 'one trailing comma is dropped' },
    { typed: 'AKs,,QQ', cleaned: 'AKs,,QQ', problem: 'Failed to parse range: (empty string)', why: 'an empty item' },
    { typed: 'AKs,,', cleaned: 'AKs,,', problem: 'Failed to parse range: (empty string)', why: 'only one trailing item drops' },
    { typed: ',', cleaned: ',', problem: 'Failed to parse range: (empty string)', why: 'a lone comma' },
    { typed: 'AKx', cleaned: 'AKx', problem: 'Failed to parse range: AKx', why: 'no such suitedness' },
    { typed: 'QQ,AKS', cleaned: 'QQ,AKS', problem: 'Failed to parse range: AKS', why: 'suitedness in lower case only' },
    { typed: 'ak,t9s+', cleaned: 'ak,t9s+', problem: null, why: 'ranks in either case' },
    { typed: 'AsKh:0.25,AhAs', cleaned: 'AsKh:0.25,AhAs', problem: null, why: 'single combos' },
    { typed: 'AxKy', cleaned: 'AxKy', problem: 'Failed to parse range: AxKy', why: 'no such suits' },
    { typed: 'AK-QJ:.5', cleaned: 'AK-QJ:.5', problem: null, why: 'a weight without its zero' },
    { typed: 'AA:1.5', cleaned: 'AA:1.5', problem: null, why: 'weights above 1 are the native check' },
    { typed: 'AA:2', cleaned: 'AA:2', problem: 'Failed to parse range: AA:2', why: 'a weight starts with 0, 1 or .' },
    { typed: 'AA:', cleaned: 'AA:', problem: 'Failed to parse range: AA:', why: 'a colon without weight' },
    { typed: 'AA+-KK', cleaned: 'AA+-KK', problem: 'Failed to parse range: AA+-KK', why: 'plus and dash together' },
    { typed: 'A K', cleaned: 'A K', problem: 'Failed to parse range: A K', why: 'a blank inside a hand stays' },
  ])('$why: "$typed"', ({ typed, cleaned, problem }) => {
    expect(cleanRangeText(typed)).toBe(cleaned)
    expect(rangeTextProblem(cleaned)).toBe(problem)
  })

  it('passes the Select All text', () => {
    expect(rangeTextProblem(SELECT_ALL_TEXT)).toBeNull()
  })
})
