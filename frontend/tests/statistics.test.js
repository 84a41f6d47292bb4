import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useAppStore } from '../src/stores/app.js'
import { playQuality, resetStatistics } from '../src/statistics.js'
import { releaseDate } from '../src/releaseDates.js'

const graded = (perfect, good, ok, bad) => ({
  trainerPerfectPlays: perfect,
  trainerGoodPlays: good,
  trainerOkPlays: ok,
  trainerBadPlays: bad,
})

describe('play quality', () => {
  it.each([
    { stats: graded(3, 0, 0, 1), shares: [75, 0, 0, 25], why: '3 perfect, 1 bad' },
    { stats: graded(1, 1, 1, 0), shares: [33, 33, 33, 0], why: 'thirds round down' },
    { stats: graded(1, 0, 0, 1), shares: [50, 0, 0, 50], why: 'halves' },
    { stats: graded(2, 1, 0, 0), shares: [67, 33, 0, 0], why: 'two thirds round up' },
  ])('shares of $why', ({ stats, shares }) => {
    const rows = playQuality(stats)
    expect(rows.map((r) => r.label)).toEqual(['Perfect', 'Good', 'Ok', 'Bad'])
    expect(rows.map((r) => r.percent)).toEqual(shares)
    expect(rows.map((r) => r.count)).toEqual(Object.values(stats))
  })

  it('has nothing to show before the first graded play', () => {
    expect(playQuality(graded(0, 0, 0, 0))).toBeNull()
  })

  it('reset sets all seven counters to zero and stores them', () => {
    setActivePinia(createPinia())
    const app = useAppStore()
    app.stats = { ...app.stats, solverRuns: 4, ...graded(3, 0, 0, 1) }
    resetStatistics(app)
    expect(Object.values(app.stats)).toEqual([0, 0, 0, 0, 0, 0, 0])
    expect(JSON.parse(localStorage.getItem('varnelStats'))).toEqual(app.stats)
  })
})

describe('release dates', () => {
  it.each([
    { text: undefined, absent: 'Unknown', shown: 'Unknown', why: 'absent' },
    { text: '', absent: 'Unknown', shown: 'Unknown', why: 'empty' },
    { text: 'next spring', absent: 'Unknown', shown: 'next spring', why: 'not a date: as it came' },
    { text: '2026-01-15', absent: '', shown: new Date('2026-01-15').toLocaleDateString(), why: 'a date' },
  ])('$why', ({ text, absent, shown }) => {
    expect(releaseDate(text, absent)).toBe(shown)
  })
})
