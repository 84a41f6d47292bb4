import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { ref } from 'vue'
import { fake } from './fake-bridge.js'
import { loadStats, reconnect, startUp } from '../src/startup.js'
import { useAppStore } from '../src/stores/app.js'

vi.mock('../src/bridge.js', async () => (await import('./fake-bridge.js')).bridge)

let online
beforeEach(() => {
  setActivePinia(createPinia())
  localStorage.clear()
  fake.reset()
  online = true
  vi.spyOn(navigator, 'onLine', 'get').mockImplementation(() => online)
  for (const level of ['log', 'error']) vi.spyOn(console, level).mockImplementation(() => {})
})

async function start() {
  const app = useAppStore()
  const version = ref('')
  const required = ref(null)
  const { updateChecked } = await startUp(app, version, required)
  return { app, version: version.value, required, updateChecked }
}

// Makes the update check wait until the test answers it.
function holdUpdateCheck() {
  const held = {}
  fake.handlers.check_version_update = () =>
    new Promise((resolve, reject) => Object.assign(held, { resolve, reject }))
  return held
}

describe('start-up', () => {
  it('on empty storage ends on the solver screen with defaults and a Ranges folder', async () => {
    const { app, version, required, updateChecked } = await start()
    await updateChecked
    expect(required.value).toBeNull()
    expect(fake.calls[0]).toEqual({ cmd: 'log_event', eventType: 'APP_OPEN' })
    expect(version).toBe('1.1.1')
    expect(app.navView).toBe('solver')
    expect(app.online).toBe(true)
    expect(app.isLoadingAssets).toBe(false)
    expect(Object.values(app.stats).every((n) => n === 0)).toBe(true)
    expect(app.colorationName).toBe('light')
    expect(app.hotkeys.call).toBe('c')
    expect(app.showHotkeyHints).toBe(true)
    expect(app.handHistory).toEqual([])
    expect(fake.dirs.has('Ranges')).toBe(true)
    expect(fake.printed()).toContain('Skipping preflop ranges preload (disabled)')
  })

  it('keeps an existing Ranges folder and prints its folders', async () => {
    fake.dirs = new Set(['Ranges', 'Ranges/6max', 'Ranges/HU'])
    await start()
    expect(fake.sent('fs:mkdir')).toHaveLength(0)
    expect(fake.printed()).toEqual(['Skipping preflop ranges preload (disabled)', '6max', 'HU'])
  })

  it('prints a file error to the native console and goes on', async () => {
    fake.fsError = 'Permission denied'
    const { app } = await start()
    expect(fake.printed()).toEqual(['Permission denied', 'Skipping preflop ranges preload (disabled)', 'Permission denied'])
    expect(app.navView).toBe('solver')
  })

  it('does not stop when the native console cannot print', async () => {
    fake.handlers.print_to_console = () => {
      throw 'command print_to_console is not implemented yet'
    }
    const { app } = await start()
    expect(app.navView).toBe('solver')
    expect(app.isLoadingAssets).toBe(false)
  })

  it('migrates statistics of the older form and writes them back once', async () => {
    localStorage.setItem(
      'varnelStats',
      JSON.stringify({ solverRuns: 4, trainerGamesPlayed: 9, trainerBestEvPlays: 5, trainerOkayEvPlays: 2, trainerCrapEvPlays: 1 }),
    )
    const setItem = vi.spyOn(Storage.prototype, 'setItem')
    const { app } = await start()
    const expected = {
      trainerGamesPlayed: 9,
      solverRuns: 4,
      preflopRangesAnalyzed: 0,
      trainerPerfectPlays: 5,
      trainerGoodPlays: 0,
      trainerOkPlays: 2,
      trainerBadPlays: 1,
    }
    expect(app.stats).toEqual(expected)
    expect(setItem.mock.calls.filter(([key]) => key === 'varnelStats')).toHaveLength(1)
    expect(JSON.parse(localStorage.getItem('varnelStats'))).toEqual(expected)
    setItem.mockClear()
    expect(loadStats()).toEqual(expected)
    expect(setItem).not.toHaveBeenCalled()
  })

  it.each([
    { stored: 'not json', why: 'unreadable' },
    { stored: 'null', why: 'not an object' },
  ])('replaces $why statistics by zeros', async ({ stored }) => {
    localStorage.setItem('varnelStats', stored)
    const { app } = await start()
    expect(Object.values(app.stats)).toEqual([0, 0, 0, 0, 0, 0, 0])
    expect(console.error).toHaveBeenCalledWith('Error loading stats from localStorage:', expect.anything())
  })

  it('takes stored hotkeys key by key, hints and hand history', async () => {
    localStorage.setItem('qelHotkeys', JSON.stringify({ call: 'v' }))
    localStorage.setItem('qelHotkeyHints', 'false')
    localStorage.setItem('varnelHandHistory', JSON.stringify([{ id: 1 }]))
    const { app } = await start()
    expect(app.hotkeys).toEqual({ call: 'v', checkFold: 'x', allIn: 'z', restart: 'r', next: 'Enter', cancel: 'Escape' })
    expect(app.showHotkeyHints).toBe(false)
    expect(app.handHistory).toEqual([{ id: 1 }])
  })

  it('survives corrupt hotkeys and history', async () => {
    localStorage.setItem('qelHotkeys', '{')
    localStorage.setItem('varnelHandHistory', '[')
    const { app } = await start()
    expect(app.hotkeys.call).toBe('c')
    expect(app.handHistory).toEqual([])
    expect(console.error).toHaveBeenCalledWith('Error loading hotkeys:', expect.anything())
    expect(console.error).toHaveBeenCalledWith('Error loading hand history:', expect.anything())
    expect(app.navView).toBe('solver')
  })

  it('without a connection shows Offline and leaves the Ranges folder alone', async () => {
    online = false
    const { app } = await start()
    expect(app.navView).toBe('offline')
    expect(app.online).toBe(false)
    expect(fake.sent('fs:mkdir')).toHaveLength(0)
    expect(fake.printed()).toEqual([])
  })

  it('Reconnect fails while offline, then finishes the start-up that stopped', async () => {
    online = false
    const { app } = await start()
    expect(await reconnect(app)).toBe(false)
    expect(app.navView).toBe('offline')
    online = true
    expect(await reconnect(app)).toBe(true)
    expect([app.navView, app.online]).toEqual(['solver', true])
    expect(fake.dirs.has('Ranges')).toBe(true)
  })

  it('Reconnect after a finished start-up only returns to the solver', async () => {
    online = false
    fake.dirs = new Set(['Ranges'])
    // the connection dropped during the last step: start-up ends offline
    const onLine = vi.spyOn(navigator, 'onLine', 'get')
    onLine.mockImplementationOnce(() => true)
    const { app } = await start()
    expect(app.navView).toBe('offline')
    online = true
    const printed = fake.printed().length
    expect(await reconnect(app)).toBe(true)
    expect(app.navView).toBe('solver')
    expect(fake.printed()).toHaveLength(printed)
  })

  it.each([
    { online: true, screen: 'solver' },
    { online: false, screen: 'offline' },
  ])('finishes the start while the update check never answers (online: $online)', async (c) => {
    online = c.online
    localStorage.setItem('qelColorationName', 'dark')
    fake.handlers.check_version_update = () => new Promise(() => {})
    const { app, required } = await start()
    expect(app.navView).toBe(c.screen)
    expect(app.colorationName).toBe('dark')
    expect(fake.dirs.has('Ranges')).toBe(c.online)
    expect(required.value).toBeNull()
    expect(app.updateAvailable).toBe(false)
  })

  const REQUIRED = { update_required: true, update_available: true, message: 'Please update' }
  const AVAILABLE = { update_required: false, update_available: true, latest_version: '1.2.0' }
  it.each(
    [
      { answer: 'required', result: REQUIRED, required: REQUIRED, updateInfo: null },
      { answer: 'available', result: AVAILABLE, required: null, updateInfo: AVAILABLE },
    ].flatMap((c) => [
      { ...c, when: 'at once' },
      { ...c, when: 'after the start' },
    ]),
  )('applies an update $answer answered $when', async (c) => {
    const check = holdUpdateCheck()
    if (c.when === 'at once') fake.handlers.check_version_update = () => c.result
    const { app, required, updateChecked } = await start()
    expect(app.navView).toBe('solver')
    if (check.resolve) expect([required.value, app.updateAvailable]).toEqual([null, false])
    check.resolve?.(c.result)
    await updateChecked
    expect(required.value).toEqual(c.required)
    expect(app.updateAvailable).toBe(c.updateInfo !== null)
    expect(app.updateInfo).toEqual(c.updateInfo)
  })

  it('logs an update check that fails after the start', async () => {
    const check = holdUpdateCheck()
    const { app, updateChecked } = await start()
    expect(console.error).not.toHaveBeenCalled()
    check.reject('timed out')
    await updateChecked
    expect(console.error).toHaveBeenCalledWith('Failed to check for updates:', 'timed out')
    expect(app.navView).toBe('solver')
  })

  it('goes on when the version or the update check fails', async () => {
    fake.version = null
    fake.handlers.check_version_update = () => {
      throw 'network down'
    }
    fake.handlers.log_event = () => {
      throw 'telemetry down'
    }
    const { app, version, updateChecked } = await start()
    await updateChecked
    expect(version).toBe('?.?.?')
    expect(console.error).toHaveBeenCalledWith('Failed to check for updates:', 'network down')
    expect(app.navView).toBe('solver')
  })
})
