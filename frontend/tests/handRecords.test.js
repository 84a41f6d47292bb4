import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { fake } from './fake-bridge.js'
import { heroAction, HISTORY_LIMIT, recordHand, villainAction } from '../src/trainer/handRecords.js'
import { useAppStore } from '../src/stores/app.js'

vi.mock('../src/bridge.js', async () => (await import('./fake-bridge.js')).bridge)

let app
beforeEach(() => {
  setActivePinia(createPinia())
  localStorage.clear()
  app = useAppStore()
  fake.reset()
  fake.handlers.log_history = () => null
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

// Hero A♠K♦ on A♥ T♦ 7♣ 4♣ 2♣.
const hand = (patch = {}) => ({
  now: 1700000000000,
  heroCards: [51, 45],
  board: [50, 33, 20, 8, 0],
  position: 'BTN',
  gameType: 'Cash',
  stackSize: '100bb',
  actions: [villainAction('flop', 'Check'), heroAction('flop', 'Bet 10', 62.5, 'perfect')],
  madeMistake: false,
  ...patch,
})
const stored = () => JSON.parse(localStorage.getItem('varnelHandHistory'))

describe('recording a finished hand', () => {
  it('builds the entry, puts it first and stores the list', async () => {
    app.handHistory = [{ id: 1 }]
    await recordHand(app, hand())
    const entry = app.handHistory[0]
    expect(entry).toEqual({
      id: 1700000000000,
      timestamp: 1700000000000,
      heroHand: 'A♠K♦',
      board: ['A♥', 'T♦', '7♣', '4♣', '2♣'],
      position: 'BTN',
      gameType: 'Cash',
      stackSize: '100bb',
      actions: [
        { street: 'flop', actor: 'villain', action: 'check', isCorrect: true, qelFreq: -1 },
        { street: 'flop', actor: 'hero', action: 'Bet 10', isCorrect: true, qelFreq: 62.5, quality: 'perfect' },
      ],
      madeMistake: false,
    })
    expect(app.handHistory).toHaveLength(2)
    expect(stored()).toEqual(app.handHistory)
    expect(fake.sent('log_history')).toHaveLength(0)
  })

  it('records a choice the solution never makes with qelFreq -2, incorrect', () => {
    expect(heroAction('turn', 'Fold', 0, 'bad')).toMatchObject({ qelFreq: -2, isCorrect: false, quality: 'bad' })
    expect(heroAction('turn', 'Call', 15, 'ok')).toMatchObject({ qelFreq: 15, isCorrect: false })
    expect(heroAction('turn', 'Call', 70, 'good').isCorrect).toBe(true)
  })

  it('keeps nothing in freeplay mode or without recorded actions', async () => {
    app.isFreeplayMode = true
    await recordHand(app, hand())
    app.isFreeplayMode = false
    await recordHand(app, hand({ actions: [] }))
    expect(app.handHistory).toEqual([])
    expect(localStorage.getItem('varnelHandHistory')).toBeNull()
  })

  it('keeps the newest 50: the 51st entry is dropped', async () => {
    app.handHistory = Array.from({ length: HISTORY_LIMIT }, (_, i) => ({ id: i }))
    await recordHand(app, hand())
    expect(app.handHistory).toHaveLength(50)
    expect(app.handHistory[0].id).toBe(1700000000000)
    expect(app.handHistory.at(-1).id).toBe(48)
  })

  it('fills in "??" and "?" for missing cards and position', async () => {
    await recordHand(app, hand({ heroCards: [51], position: '' }))
    expect(app.handHistory[0]).toMatchObject({ heroHand: '??', position: '?' })
  })

  it('sends a signed-in user\'s hand to the maker; a failure is printed and the hand kept', async () => {
    app.userEmail = 'ada@example.com'
    await recordHand(app, hand())
    const [sent] = fake.sent('log_history')
    expect(sent.userEmail).toBe('ada@example.com')
    expect(JSON.parse(sent.handJson)).toEqual(app.handHistory[0])
    fake.handlers.log_history = () => {
      throw 'offline'
    }
    recordHand(app, hand({ now: 5 }))
    expect(app.handHistory[0].id).toBe(5)
    await vi.waitFor(() => expect(console.error).toHaveBeenCalledWith('log_history failed:', 'offline'))
  })
})
