import { describe, expect, it } from 'vitest'
import { actionKind, advancedStats, frequencyText, handQuality, streetGroups } from '../src/trainer/historyViews.js'

const hero = (quality, patch = {}) => ({
  street: 'flop',
  actor: 'hero',
  action: 'Check',
  isCorrect: quality === 'perfect' || quality === 'good',
  qelFreq: 50,
  quality,
  ...patch,
})
const villain = (action, street = 'flop') => ({ street, actor: 'villain', action, isCorrect: true, qelFreq: -1 })
const entry = (actions, patch = {}) => ({ position: 'BTN', board: [], actions, madeMistake: false, ...patch })

describe('hand quality', () => {
  it.each([
    { qualities: ['perfect', 'ok'], badge: 'good', why: 'mean 2' },
    { qualities: ['perfect', 'perfect', 'bad'], badge: 'good', why: 'mean 2' },
    { qualities: ['ok'], badge: 'bad', why: 'mean 1 is below 1.25: the rule holds over the example that says Ok' },
    { qualities: ['good'], badge: 'good', why: 'mean 2' },
    { qualities: ['perfect', 'good'], badge: 'perfect', why: 'mean 2.5' },
    { qualities: ['good', 'ok', 'perfect', 'bad'], badge: 'ok', why: 'mean 1.5' },
    { qualities: ['ok', 'bad'], badge: 'bad', why: 'mean 0.5' },
  ])('$qualities: $badge ($why)', ({ qualities, badge }) => {
    expect(handQuality(entry(qualities.map((q) => hero(q))))).toBe(badge)
  })

  it('without scored hero decisions: perfect, or bad after a mistake', () => {
    expect(handQuality(entry([villain('bet 10')]))).toBe('perfect')
    expect(handQuality(entry([villain('bet 10')], { madeMistake: true }))).toBe('bad')
  })
})

describe('kinds of action texts', () => {
  it.each([
    ['Raise 25', 'Raise'],
    ['Bet 10', 'Bet'],
    ['All In 100', 'All-in'],
    ['All-in', 'All-in'],
    ['Call', 'Call'],
    ['check', 'Check'],
    ['Fold', 'Fold'],
    ['Chance Error', 'Other'],
  ])('%s is %s', (text, kind) => {
    expect(actionKind(text)).toBe(kind)
  })
})

describe('an open history card', () => {
  it('groups actions by street as recorded, each group with its street\'s cards', () => {
    const e = entry(
      [villain('check'), hero('perfect', { action: 'Bet 10' }), villain('call'), villain('check', 'turn'), hero('bad', { street: 'turn', action: 'Check' }), villain('bet 20', 'river')],
      { board: ['A♥', 'K♦', '7♣', '2♠'] },
    )
    const groups = streetGroups(e)
    expect(groups.map((g) => [g.street, g.cards, g.actions.length])).toEqual([
      ['flop', ['A♥', 'K♦', '7♣'], 3],
      ['turn', ['2♠'], 2],
      ['river', [], 1],
    ])
  })

  it('shows a never-played choice as played 0 % of the time, every choice with one decimal', () => {
    expect([-2, 0, 0.0009, 33.333].map((qelFreq) => frequencyText({ qelFreq }))).toEqual(['0.0%', '0.0%', '0.0%', '33.3%'])
  })
})

describe('advanced stats', () => {
  it('is empty without hero decisions', () => {
    expect(advancedStats([])).toBeNull()
    expect(advancedStats([entry([villain('bet 10')])])).toBeNull()
  })

  it('groups hero decisions by position, street and kind, largest first; villain actions never count', () => {
    const history = [
      entry([villain('bet 10'), hero('bad', { action: 'Fold', qelFreq: -2 }), hero('good', { street: 'turn', action: 'Call' })], { position: 'BB' }),
      entry([hero('perfect', { action: 'Bet 10' }), hero('ok', { street: 'turn', action: 'Bet 20' }), hero('perfect', { street: 'river', action: 'All In 70' })], { position: 'BTN' }),
    ]
    const stats = advancedStats(history)
    expect(stats.byPosition).toEqual([
      { name: 'BTN', count: 3, percent: 67 },
      { name: 'BB', count: 2, percent: 50 },
    ])
    expect(stats.byStreet).toEqual([
      { name: 'Flop', count: 2, percent: 50 },
      { name: 'Turn', count: 2, percent: 50 },
      { name: 'River', count: 1, percent: 100 },
    ])
    expect(stats.byActionType).toEqual([
      { name: 'Bet', count: 2, percent: 50 },
      { name: 'Fold', count: 1, percent: 0 },
      { name: 'Call', count: 1, percent: 100 },
      { name: 'All-in', count: 1, percent: 100 },
    ])
  })
})
