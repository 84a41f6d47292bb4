// Usage events that never answer at start-up: the page's start does not wait
// for its "APP_OPEN" event. The native side answers `log_event` before its
// request goes out, so a held usage service alone cannot hold the page's call;
// the second start below also leaves the page's own `log_event` messages
// unanswered.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import {
  By,
  callCommand,
  clickOn,
  endpointHost,
  saveScreenshot,
  STARTED_UP,
  until,
  waitFor,
  windowForTests,
} from './harness.mjs'

// Runs the page's start again in the same window: the running page is
// unmounted and its bundle loaded anew, which mounts a new page; from here on
// every `log_event` message is kept in window.__heldEvents and never answered.
const START_AGAIN_HOLDING_USAGE_EVENTS = `
  const done = arguments[0];
  const handler = window.webkit.messageHandlers.varnel;
  const post = handler.postMessage.bind(handler);
  window.__heldEvents = [];
  handler.postMessage = (text) => {
    const message = JSON.parse(text);
    if (message.cmd === 'log_event') window.__heldEvents.push(message.eventType);
    else post(text);
  };
  const bundle = document.querySelector('script[type=module]').src;
  document.getElementById('app').__vue_app__.unmount();
  import(bundle + '?started-again').then(() => done(null), (error) => done(String(error)));`

describe('usage events that never answer', () => {
  const session = windowForTests({ routes: [{ host: endpointHost('kTelemetryUrl'), prefix: '/', status: 'hold', body: '' }] })

  it('hold up neither the start nor the screens', async () => {
    const { driver, fakes } = session
    await until(
      () => fakes.requests.find((r) => r.host === endpointHost('kTelemetryUrl') && r.target.includes('event_type=APP_OPEN')),
      'the APP_OPEN event at the held usage service',
    )

    assert.equal(await driver.executeAsyncScript(START_AGAIN_HOLDING_USAGE_EVENTS), null)
    const store = await waitFor(driver, STARTED_UP, 'the page to start again with APP_OPEN unanswered')
    assert.equal(store.navView, 'solver')
    assert.deepEqual(await driver.executeScript('return window.__heldEvents'), ['APP_OPEN'])

    await clickOn(driver, await driver.findElement(By.xpath("//nav//button[normalize-space()='Settings']")))
    await waitFor(
      driver,
      `return document.getElementById('app').__vue_app__
        .config.globalProperties.$pinia.state.value.app.navView === 'stats'`,
      'the settings screen',
    )
    assert.deepEqual(await callCommand(driver, { cmd: 'os_name' }), { ok: true, value: 'linux' })
    await saveScreenshot(driver, 'start-up-usage-events-held.png')
  })
})
