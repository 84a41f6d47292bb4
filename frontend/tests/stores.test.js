import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useAppStore } from '../src/stores/app.js'
import { themeRegistry } from '../src/themes.js'
import { useConfigStore, useSavedConfigStore, useTmpConfigStore } from '../src/stores/config.js'
import { useLoadingStore } from '../src/stores/loading.js'

beforeEach(() => {
  setActivePinia(createPinia())
  localStorage.clear()
})

describe('app store', () => {
  it('starts as the page expects before start-up', () => {
    const app = useAppStore()
    expect(app.navView).toBe('trainer')
    expect(app.ranges).toHaveLength(6)
    expect(app.ranges.every((grid) => grid.length === 169 && grid.every((w) => w === 0))).toBe(true)
    expect(app.ranges[0]).not.toBe(app.ranges[1])
    expect(app.hotkeys).toEqual({ call: 'c', checkFold: 'x', allIn: 'z', restart: 'r', next: 'Enter', cancel: 'Escape' })
    expect(Object.values(app.stats)).toEqual([0, 0, 0, 0, 0, 0, 0])
    expect(app.coloration.pageBg).toBe('bg-slate-200')
    expect(Object.keys(app.coloration)).toHaveLength(162)
  })

  it.each(['isSolverRunning', 'isSolverPaused', 'isSolverFinished', 'isSolverError', 'isFinalizing'])(
    'hasSolverRun follows %s',
    (flag) => {
      const app = useAppStore()
      expect(app.hasSolverRun).toBe(false)
      app[flag] = true
      expect(app.hasSolverRun).toBe(true)
    },
  )

  it.each([
    { stored: {}, name: 'light', written: null, why: 'nothing stored: light, storage untouched' },
    { stored: { qelColorationName: 'light' }, name: 'light', written: 'light', why: 'a registered key' },
    { stored: { qelColorationName: 'no-such-theme' }, name: 'light', written: 'light', why: 'unknown key falls back and is written' },
    { stored: { qelDarkMode: 'false' }, name: 'light', written: 'light', why: 'old flag false', removed: true },
    { stored: { qelDarkMode: 'true' }, name: 'dark', written: 'dark', why: 'old flag true selects dark', removed: true },
    { stored: { qelColorationName: 'volcanic' }, name: 'volcanic', written: 'volcanic', why: 'a theme the picker does not offer' },
    { stored: { qelDarkMode: 'garbage' }, name: 'light', written: 'light', why: 'unreadable old flag', removed: true },
    { stored: { qelColorationName: 'light', qelDarkMode: 'true' }, name: 'light', written: 'light', why: 'a key wins over the old flag' },
  ])('initColoration: $why', ({ stored, name, written, removed }) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value)
    const app = useAppStore()
    app.initColoration()
    expect(app.colorationName).toBe(name)
    expect(app.coloration).toStrictEqual(themeRegistry[name].coloration)
    expect(localStorage.getItem('qelColorationName')).toBe(written)
    if (removed) expect(localStorage.getItem('qelDarkMode')).toBeNull()
  })

  it('setColoration ignores a key that is not registered', () => {
    const app = useAppStore()
    app.setColoration('no-such-theme')
    expect(app.colorationName).toBe('light')
    expect(localStorage.getItem('qelColorationName')).toBeNull()
  })
})

describe('config stores', () => {
  it('start from their own values', () => {
    const config = useConfigStore()
    const tmp = useTmpConfigStore()
    const saved = useSavedConfigStore()
    expect(config.$state).toMatchObject({
      board: [],
      startingPot: 20,
      effectiveStack: 100,
      addAllInThreshold: 150,
      forceAllInThreshold: 20,
      mergingThreshold: 10,
      payoutsICM: [0],
      stacksICM: [0],
      oopFlopBet: '',
      usingICM: false,
    })
    expect(tmp.$state).toMatchObject({ board: [0], startingPot: 0, mergingThreshold: 0, payoutsICM: [0], addedLines: '' })
    expect(saved.$state).toMatchObject({ board: [], startingPot: 0, payoutsICM: [], stacksICM: [] })
    expect(Object.keys(tmp.$state)).toEqual(Object.keys(config.$state))
    expect(Object.keys(saved.$state)).toEqual(Object.keys(config.$state))
    expect(useLoadingStore().$state).toEqual({ currAssets: 0, totalAssets: 618 })
  })

  it('check each size text, raise fields in raise mode', () => {
    const config = useConfigStore()
    Object.assign(config, { oopFlopBet: '33, 75', oopFlopRaise: '3x', ipRiverBet: '3x', oopTurnDonk: '2x' })
    expect(config.oopFlopBetSanitized).toEqual({ s: '33, 75', valid: true })
    expect(config.oopFlopRaiseSanitized).toEqual({ s: '3x', valid: true })
    expect(config.ipRiverBetSanitized.valid).toBe(false)
    expect(config.oopTurnDonkSanitized.valid).toBe(false)
    expect(config.ipTurnRaiseSanitized).toEqual({ s: '', valid: true })
  })

  it('copy every field, lists as new lists', () => {
    const config = useConfigStore()
    const tmp = useTmpConfigStore()
    const saved = useSavedConfigStore()
    Object.assign(config, { board: [1, 2, 3], startingPot: 55, oopRiverDonk: '33%', payoutsICM: [50, 30], usingICM: true })
    tmp.copyConfigIntoTmp()
    saved.copyTmpToSaved()
    config.board.push(4)
    tmp.payoutsICM.push(20)
    expect(saved.$state).toEqual({ ...config.$state, board: [1, 2, 3] })
    expect(tmp.board).toEqual([1, 2, 3])
    expect(saved.payoutsICM).toEqual([50, 30])
  })
})
