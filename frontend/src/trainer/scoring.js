// How a hero decision is graded against the solution, and the counter each
// grade adds to.

// `f` the chosen action's frequency, `best` the largest frequency of the
// node's actions, both in percent.
export function scorePlayQuality(f, best) {
  if (f >= best - 5) return 'perfect'
  if (f >= best - 20) return 'good'
  if (f >= 10) return 'ok'
  return 'bad'
}

export const QUALITY_COUNTERS = {
  perfect: 'trainerPerfectPlays',
  good: 'trainerGoodPlays',
  ok: 'trainerOkPlays',
  bad: 'trainerBadPlays',
}

export const isCorrectQuality = (quality) => quality === 'perfect' || quality === 'good'

// Frequencies below this many percent count as "never played" in the history.
export const NEVER_PLAYED = 0.001
export const NEVER_PLAYED_FREQ = -2
// A villain action's frequency: not scored.
export const VILLAIN_FREQ = -1
export const qelFreqOf = (f) => (f < NEVER_PLAYED ? NEVER_PLAYED_FREQ : f)
