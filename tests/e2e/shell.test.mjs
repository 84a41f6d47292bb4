// The real application in its window: the page through the custom protocol,
// the page bridge, the page's first start and what survives a restart.
import assert from 'node:assert/strict'
import { existsSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { before, describe, it } from 'node:test'
import {
  callCommand,
  endpointHost,
  homeForTests,
  launch,
  saveScreenshot,
  STARTED_UP,
  until,
  waitFor,
  windowForTests,
  windowNames,
} from './harness.mjs'

describe('the application window', () => {
  const session = windowForTests()
  let driver, fakes, home, store
  before(() => ({ driver, fakes, home, started: store } = session))

  it('opens a window titled "Varnel" showing the page through the custom protocol', async () => {
    assert.ok(windowNames().includes('Varnel'), `windows: ${windowNames()}`)
    assert.match(await driver.getCurrentUrl(), /^varnel-app:\/\/localhost\//)
    assert.equal(await driver.getTitle(), 'Varnel')
  })

  it('runs the page under its content security policy', async () => {
    const policy = await driver.executeScript(
      'return document.querySelector("meta[http-equiv=Content-Security-Policy]").content',
    )
    assert.match(policy, /script-src 'self' 'nonce-[A-Za-z0-9+/=]+'/)
    const inlineRan = await driver.executeScript(`
      const script = document.createElement('script');
      script.textContent = 'window.__inlineRan = true';
      document.head.append(script);
      return window.__inlineRan === true;`)
    assert.equal(inlineRan, false, 'an injected inline script must not run')
  })

  it('answers commands and rejections through the bridge', async () => {
    assert.deepEqual(await callCommand(driver, { cmd: 'os_name' }), { ok: true, value: 'linux' })
    const rejected = await callCommand(driver, { cmd: 'range_update', player: 0, row: 300, col: 0, weight: 1 })
    assert.equal(rejected.ok, false)
    assert.match(rejected.error, /^invalid value: /)
    assert.deepEqual(await callCommand(driver, { cmd: 'shell:app_version' }), { ok: true, value: '1.1.1' })
    const unknown = await callCommand(driver, { cmd: 'shell:set_title', title: 'x' })
    assert.deepEqual(unknown, { ok: false, error: 'shell API set_title is not available' })
  })

  it('delivers events from the native side to the page', async () => {
    const delivered = await driver.executeAsyncScript(`
      const done = arguments[0];
      const deliver = window.__varnelEvent;
      window.__varnelEvent = (event, payload) => {
        deliver(event, payload);
        if (event === 'e2e-event') done(payload);
      };
      window.webkit.messageHandlers.varnel.postMessage(JSON.stringify({
        cmd: 'shell:emit', event: 'e2e-event', payload: { token: 'ü-1' }, callback: 1, error: 2 }));`)
    assert.deepEqual(delivered, { token: 'ü-1' })
  })

  it('refuses a message nested too deep or too large with an error reply, and goes on', async () => {
    const replies = await driver.executeAsyncScript(`
      const done = arguments[0];
      const send = (text, callback, error) => new Promise((settle) => {
        window['_' + callback] = (value) => settle({ ok: true, value });
        window['_' + error] = (error) => settle({ ok: false, error });
        window.webkit.messageHandlers.varnel.postMessage(text);
      });
      const deep = '['.repeat(100000) + ']'.repeat(100000);
      const large = 'x'.repeat(17 * 1024 * 1024);
      Promise.all([
        send('{"cmd":"shell:emit","callback":7001,"error":7002,"event":"deep","payload":' + deep + '}', 7001, 7002),
        send('{"cmd":"print_to_console","callback":7003,"error":7004,"message":"' + large + '"}', 7003, 7004),
      ]).then(done);`)
    assert.deepEqual(replies[0], { ok: false, error: 'page message nested deeper than 128 levels' })
    assert.equal(replies[1].ok, false)
    assert.match(replies[1].error, /^page message of \d+ bytes is over the limit of 16 MiB$/)
    assert.deepEqual(await callCommand(driver, { cmd: 'os_name' }), { ok: true, value: 'linux' })
  })

  it('keeps the page: no navigation away, no file outside its folders, no foreign link', async () => {
    await driver.executeScript('window.location.href = "https://www.varnel.example/"')
    await new Promise((wait) => setTimeout(wait, 500))
    assert.match(await driver.getCurrentUrl(), /^varnel-app:\/\/localhost\//)
    const token = await callCommand(driver, { cmd: 'shell:fs_read_text_file', base: 'appData', path: 'auth_token.dat' })
    assert.equal(token.ok, false)
    const link = await callCommand(driver, { cmd: 'shell:open_url', url: 'http://www.varnel.example/' })
    assert.deepEqual(link, { ok: false, error: 'opening this link is not allowed: http://www.varnel.example/' })
  })

  it('starts on empty storage with defaults, a Ranges folder and the solver screen', async () => {
    assert.equal(store.navView, 'solver')
    assert.equal(store.online, true)
    assert.deepEqual(Object.values(store.stats), [0, 0, 0, 0, 0, 0, 0])
    assert.equal(store.colorationName, 'light')
    assert.deepEqual(store.hotkeys, { call: 'c', checkFold: 'x', allIn: 'z', restart: 'r', next: 'Enter', cancel: 'Escape' })
    assert.equal(store.showHotkeyHints, true)
    assert.deepEqual(store.handHistory, [])
    const ranges = join(home.dataDir, 'com.varnel.app', 'Ranges')
    assert.ok(existsSync(ranges) && statSync(ranges).isDirectory(), `${ranges} is a folder`)
    const visible = await driver.executeScript(
      'return [...document.querySelectorAll("[data-screen]")].filter((e) => e.offsetParent !== null).map((e) => e.dataset.screen)',
    )
    assert.deepEqual(visible, ['solver'])
    const opened = await until(
      () => fakes.requests.find((r) => r.host === endpointHost('kTelemetryUrl') && r.target.includes('event_type=APP_OPEN')),
      'the APP_OPEN event at the telemetry fake',
    )
    assert.ok(opened)
  })

  it('saves a screenshot of the first screen', async () => {
    const file = await saveScreenshot(driver, 'first-screen.png')
    assert.ok(statSync(file).size > 1000)
  })
})

describe('a restart', () => {
  const session = homeForTests()

  it('keeps browser storage, and migrates old statistics once', async () => {
    const first = await launch(session)
    try {
      await waitFor(first.driver, STARTED_UP, 'the first start')
      await first.driver.executeScript(`
        localStorage.setItem('e2e-marker', 'kept');
        localStorage.setItem('varnelStats', JSON.stringify({
          solverRuns: 3, trainerGamesPlayed: 8, trainerBestEvPlays: 5, trainerOkayEvPlays: 2, trainerCrapEvPlays: 1 }));`)
    } finally {
      await first.quit()
    }
    const second = await launch(session)
    try {
      const store = await waitFor(second.driver, STARTED_UP, 'the second start')
      assert.equal(await second.driver.executeScript('return localStorage.getItem("e2e-marker")'), 'kept')
      const migrated = {
        trainerGamesPlayed: 8,
        solverRuns: 3,
        preflopRangesAnalyzed: 0,
        trainerPerfectPlays: 5,
        trainerGoodPlays: 0,
        trainerOkPlays: 2,
        trainerBadPlays: 1,
      }
      assert.deepEqual(store.stats, migrated)
      assert.deepEqual(JSON.parse(await second.driver.executeScript('return localStorage.getItem("varnelStats")')), migrated)
    } finally {
      await second.quit()
    }
  })
})
