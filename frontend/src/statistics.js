// The usage counters as the statistics screen shows them.
import { zeroStats } from './stores/app.js'

export const USAGE_CARDS = [
  { stat: 'solverRuns', title: 'Solver Runs', caption: 'Completed' },
  { stat: 'trainerGamesPlayed', title: 'Trainer Games', caption: 'Games Played' },
  { stat: 'preflopRangesAnalyzed', title: 'Preflop Ranges', caption: 'Analyzed' },
]

// Each grade with its counter and the prefix of its theme entries
// (`bestPlayBg`, `bestPlayValue`, ...).
const GRADES = [
  { label: 'Perfect', stat: 'trainerPerfectPlays', theme: 'bestPlay' },
  { label: 'Good', stat: 'trainerGoodPlays', theme: 'goodPlay' },
  { label: 'Ok', stat: 'trainerOkPlays', theme: 'okayPlay' },
  { label: 'Bad', stat: 'trainerBadPlays', theme: 'wrongPlay' },
]

// The graded trainer plays: each grade's count and its share of all of them,
// in whole percent. Null before the first graded play.
export function playQuality(stats) {
  const total = GRADES.reduce((sum, grade) => sum + stats[grade.stat], 0)
  if (total <= 0) return null
  return GRADES.map((grade) => ({
    ...grade,
    count: stats[grade.stat],
    percent: Math.round((stats[grade.stat] / total) * 100),
  }))
}

export const storeStats = (app) => localStorage.setItem('varnelStats', JSON.stringify(app.stats))

export function resetStatistics(app) {
  app.stats = zeroStats()
  storeStats(app)
}

// One more of a counter, stored at once.
export function countStat(app, stat) {
  app.stats[stat] += 1
  storeStats(app)
}
