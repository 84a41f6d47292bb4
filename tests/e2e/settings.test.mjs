// Themes, settings and status screens in the real window: the theme picker,
// hotkeys and statistics with what survives a reload and a restart, the
// signed-out account screen, the update-available and the Offline screens.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import http from 'node:http'
import { before, describe, it } from 'node:test'
import {
  endpointHost,
  homeForTests,
  launch,
  pressKey,
  recordConsole,
  recordOpenedLinks,
  saveScreenshot,
  shownText,
  STARTED_UP,
  until,
  waitFor,
  windowForTests,
  withWindow,
} from './harness.mjs'

// A newer version exists; the latest release has no date.
const VERSIONS = {
  version: '9.0.0',
  versionReleaseDate: '',
  releaseNotes: 'Faster solving.\nNew themes.',
  notes: '',
  minimumVersionRequired: '1.0.0',
  minimumReleaseDate: '2020-01-01T00:00:00Z',
  minimumVersionReleaseNotes: '',
}

const STORE = `return document.getElementById('app').__vue_app__.config.globalProperties.$pinia.state.value.app;`
const store = (driver) => driver.executeScript(`const s = (() => { ${STORE} })(); return JSON.parse(JSON.stringify(s));`)
const setStore = (driver, patch) => driver.executeScript(`Object.assign((() => { ${STORE} })(), arguments[0])`, patch)

// Clicks the visible button whose text is `text`.
async function click(driver, text) {
  const clicked = await driver.executeScript(
    `const button = [...document.querySelectorAll('button')]
       .find((b) => b.offsetParent !== null && b.innerText.trim() === arguments[0]);
     if (button) button.click();
     return Boolean(button);`,
    text,
  )
  assert.ok(clicked, `a visible button "${text}"`)
}

const visibleText = (driver) => driver.executeScript('return document.body.innerText')
const pageBackground = (driver) =>
  driver.executeScript('return getComputedStyle(document.getElementById("app").firstElementChild).backgroundColor')

describe('settings and status screens', () => {
  let driver, openedLinks
  const session = windowForTests({
    routes: [{ host: endpointHost('kVersionUrl'), prefix: '/', status: 200, body: JSON.stringify(VERSIONS) }],
    prepareHome: (home) => (openedLinks = recordOpenedLinks(home)),
  })
  before(() => ({ driver } = session))

  it('switches themes through the picker, and the page follows', async () => {
    assert.equal(await pageBackground(driver), 'rgb(226, 232, 240)') // slate-200
    await saveScreenshot(driver, 'theme-light.png')
    await click(driver, 'Settings')
    await click(driver, 'Appearance')
    const offered = await driver.executeScript(
      'return [...document.querySelectorAll("[data-theme]")].map((b) => b.innerText.trim())',
    )
    assert.deepEqual(offered, ['Light', 'Dark', 'Banana', 'Blackout', 'Mint', 'Rose', 'Teal', 'Watermelon'])
    await saveScreenshot(driver, 'theme-picker-light.png')

    await click(driver, 'Banana')
    assert.equal(await pageBackground(driver), 'rgb(255, 251, 235)') // amber-50
    await click(driver, 'Solve')
    await saveScreenshot(driver, 'theme-banana.png')
    await click(driver, 'Settings')
    await click(driver, 'Rose')
    assert.equal(await pageBackground(driver), 'rgb(3, 7, 18)') // gray-950
    await saveScreenshot(driver, 'theme-picker-rose.png')
    await click(driver, 'Dark')
    assert.equal(await pageBackground(driver), 'rgb(17, 24, 39)') // gray-900
    const ring = await driver.executeScript('return document.querySelector("[data-theme=dark]").className')
    assert.match(ring, /ring-sky-500/)
    assert.equal(await driver.executeScript('return localStorage.getItem("qelColorationName")'), 'dark')
    await click(driver, 'Solve')
    await saveScreenshot(driver, 'theme-dark.png')
  })

  it('rebinds a hotkey: reserved digits warn, a taken key leaves its old action unset', async () => {
    await click(driver, 'Settings')
    await click(driver, 'Hotkeys')
    await driver.executeScript('document.querySelector("[data-hotkey=call]").click()')
    assert.match(await visibleText(driver), /Press key\.\.\./)
    assert.equal(await pressKey(driver, '5'), true)
    assert.match(await visibleText(driver), /Number keys 1-9 are reserved for Bet\/Raise/)
    await saveScreenshot(driver, 'hotkeys-reserved.png')
    await until(async () => !/reserved for Bet/.test(await visibleText(driver)), 'the warning to go', 4000)
    assert.match(await visibleText(driver), /Press key\.\.\./, 'still listening after the warning')
    await pressKey(driver, 'x')
    const { hotkeys } = await store(driver)
    assert.equal(hotkeys.call, 'x')
    assert.equal(hotkeys.checkFold, '')
    const badge = await driver.executeScript('return document.querySelector("[data-hotkey=checkFold]").innerText')
    assert.equal(badge, 'UNSET')
    await saveScreenshot(driver, 'hotkeys-rebound.png')
  })

  it('keeps theme and hotkeys across a reload, then resets the statistics', async () => {
    await driver.executeScript(`localStorage.setItem('varnelStats', JSON.stringify({
      trainerGamesPlayed: 4, solverRuns: 7, preflopRangesAnalyzed: 2,
      trainerPerfectPlays: 3, trainerGoodPlays: 0, trainerOkPlays: 0, trainerBadPlays: 1 }))`)
    await driver.navigate().refresh()
    const reloaded = await waitFor(driver, STARTED_UP, 'the page to start again')
    assert.equal(reloaded.colorationName, 'dark')
    assert.equal(await pageBackground(driver), 'rgb(17, 24, 39)')
    assert.equal(reloaded.hotkeys.call, 'x')
    assert.equal(reloaded.hotkeys.checkFold, '')

    await click(driver, 'Settings')
    await click(driver, 'Stats')
    const counters = await driver.executeScript(
      'return Object.fromEntries([...document.querySelectorAll("[data-stat]")].map((e) => [e.dataset.stat, e.innerText]))',
    )
    assert.deepEqual(counters, { solverRuns: '7', trainerGamesPlayed: '4', preflopRangesAnalyzed: '2' })
    await driver.executeScript('document.querySelector("[data-action=toggle-quality]").click()')
    const shares = await driver.executeScript(
      'return [...document.querySelectorAll("[data-grade]")].map((e) => e.innerText.replace(/\\s+/g, " ").trim())',
    )
    assert.deepEqual(shares, ['Perfect 3 75%', 'Good 0 0%', 'Ok 0 0%', 'Bad 1 25%'])
    await saveScreenshot(driver, 'statistics.png')

    await click(driver, 'Reset Statistics')
    assert.match(await visibleText(driver), /No Trainer Plays Yet/)
    assert.deepEqual(Object.values((await store(driver)).stats), [0, 0, 0, 0, 0, 0, 0])
    const kept = JSON.parse(await driver.executeScript('return localStorage.getItem("varnelStats")'))
    assert.deepEqual(Object.values(kept), [0, 0, 0, 0, 0, 0, 0])
  })

  it('is signed out, and each Sign In opens the sign-in page in the browser', async () => {
    await recordConsole(driver)
    const text = await visibleText(driver)
    assert.match(text, /Sign In/)
    assert.doesNotMatch(text, /Account/)
    await click(driver, 'Sign In')
    await setStore(driver, { navView: 'account' })
    assert.match(await visibleText(driver), /Sign In Required/)
    await driver.executeScript('document.querySelector("[data-action=sign-in]").click()')
    const opened = await until(() => openedLinks().length >= 2 && openedLinks(), 'both sign-in pages to open')
    assert.deepEqual(opened, ['https://www.varnel.example/auth-callback', 'https://www.varnel.example/auth-callback'])
    assert.deepEqual(await driver.executeScript('return window.__errors'), [])
    assert.match(await visibleText(driver), /Sign In Required/)
    await saveScreenshot(driver, 'account-signed-out.png')
  })

  it('hands a token from the native side in once during the sign-in, refuses a later one, and prints neither', async () => {
    const token = 'e2eHeader.e2ePayload.e2eSignature'
    await recordConsole(driver)
    const emit = () =>
      driver.executeScript(
        `window.webkit.messageHandlers.varnel.postMessage(JSON.stringify({
           cmd: 'shell:emit', event: 'auth-callback', payload: arguments[0], callback: 1, error: 2 }))`,
        token,
      )
    // the Sign In clicks above are still pending
    await emit()
    const failed = await until(async () => {
      const e = await driver.executeScript('return window.__errors')
      return e.some((line) => line.startsWith('[useAuth] ❌ Failed to handle auth callback:')) && e
    }, 'the hand-in to end')
    // that token completed the sign-in: the same event again is nobody's
    await emit()
    const errors = await until(async () => {
      const e = await driver.executeScript('return window.__errors')
      return e.includes('[useAuth] ❌ Ignored auth-callback: no sign-in was started here') && e
    }, 'the second event to be refused')
    const logs = await driver.executeScript('return window.__logs')
    assert.equal(logs.filter((line) => line === `[useAuth] ✅ Received auth-callback event: ${token.length}`).length, 2)
    assert.equal(errors.filter((line) => line.startsWith('[useAuth] ❌ Failed to handle auth callback:')).length, 1)
    for (const line of [...logs, ...failed, ...errors]) assert.doesNotMatch(line, /e2eHeader|e2ePayload|e2eSignature/)
    assert.match(await visibleText(driver), /Sign In Required/)
  })

  it('shows the available update, and its button opens the download page', async () => {
    // the update check answers beside the page's start, so maybe after it
    await waitFor(
      driver,
      `return [...document.querySelectorAll('nav button')].some((b) => b.innerText.trim() === 'Update')`,
      'the Update button',
    )
    await click(driver, 'Update')
    const text = await visibleText(driver)
    assert.match(text, /Update Available/)
    assert.match(text, /Update available\. Visit www\.varnel\.example\/downloads/)
    assert.match(text, /Latest Version:\s*9\.0\.0/)
    assert.match(text, /Latest Release Date:\s*Unknown/)
    assert.match(text, /What's New in 9\.0\.0:\s*Faster solving\.\sNew themes\./)
    // the notes keep their line break (this WebKit's innerText drops it)
    const noteLines = await driver.executeScript(`
      const notes = [...document.querySelectorAll('p')].find((p) => p.textContent.startsWith('Faster'));
      const range = document.createRange();
      range.selectNodeContents(notes);
      return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;`)
    assert.equal(noteLines, 2)
    assert.doesNotMatch(text, /Minimum Version Notes:/)
    await saveScreenshot(driver, 'update-available.png')
    const openedBefore = openedLinks().length
    await click(driver, 'Download Update')
    const opened = await until(
      () => openedLinks().length > openedBefore && openedLinks().slice(openedBefore),
      'the download link to open',
    )
    assert.deepEqual(opened, ['https://www.varnel.example/download'])
  })

  it('offline: Reconnect fails until the page is told it is online again', async () => {
    await driver.executeScript(`
      window.__online = false;
      Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => window.__online });`)
    await setStore(driver, { navView: 'offline', online: false })
    await click(driver, 'Reconnect')
    await until(async () => /Failed to connect, try again/.test(await visibleText(driver)), 'the failure line')
    assert.match(await visibleText(driver), /Varnel requires internet connection to use trainer/)
    await saveScreenshot(driver, 'offline.png')
    await driver.executeScript('window.__online = true')
    await click(driver, 'Reconnect')
    const back = await until(async () => {
      const s = await store(driver)
      return s.navView === 'solver' && s
    }, 'the solver screen')
    assert.equal(back.online, true)
  })
})

describe('a restart', () => {
  const session = homeForTests()

  it('keeps the dark theme and the rebound key', async () => {
    let app = await launch(session)
    try {
      await waitFor(app.driver, STARTED_UP, 'the first start')
      await app.driver.executeScript(`
        localStorage.setItem('qelColorationName', 'teal');
        localStorage.setItem('qelHotkeys', JSON.stringify({ restart: 'F5' }));`)
    } finally {
      await app.quit()
    }
    app = await launch(session)
    try {
      const started = await waitFor(app.driver, STARTED_UP, 'the second start')
      assert.equal(started.colorationName, 'teal')
      assert.equal(started.hotkeys.restart, 'F5')
      assert.equal(await pageBackground(app.driver), 'rgb(3, 7, 18)')
    } finally {
      await app.quit()
    }
  })
})

// The browser's side of sign-in: what the web site sends to the local server
// on the callback port.
const CALLBACK_PORT = 34521
function callbackRequest(path) {
  return new Promise((done, fail) => {
    const request = http.get({ host: '127.0.0.1', port: CALLBACK_PORT, path, headers: { Host: `localhost:${CALLBACK_PORT}` } }, (response) => {
      let body = ''
      response.on('data', (chunk) => (body += chunk))
      response.on('end', () => done({ status: response.statusCode, body }))
    })
    request.on('error', fail)
  })
}

describe('sign-in through the local server', () => {
  it('takes the token only for a sign-in started in the window, once', async () => {
    await withWindow({ prepareHome: recordOpenedLinks }, async (driver, fakes) => {
      await waitFor(driver, STARTED_UP, 'the page to start')
      const token = encodeURIComponent(fakes.userToken)
      // a web page that sends the browser here unasked signs nobody in
      assert.equal((await callbackRequest(`/auth?token=${token}`)).status, 404)
      await click(driver, 'Sign In')
      const delivered = await until(async () => {
        const answer = await callbackRequest(`/auth?token=${token}`)
        return answer.status === 200 && answer
      }, 'the sign-in to be pending')
      assert.match(delivered.body, /window\.close\(\)/)
      await until(async () => (await store(driver)).userEmail === 'player@varnel.example', 'the sign-in')
      // whose account it is, in sight where the user comes back to
      assert.equal(await shownText(driver, 'nav [data-field=signed-in-as]'), 'Signed in as player@varnel.example')
      await saveScreenshot(driver, 'signed-in-as.png')
      await setStore(driver, { navView: 'account' })
      assert.match(await visibleText(driver), /Welcome back!/)
      // handed in: nothing is left for anyone to collect
      assert.equal((await callbackRequest('/poll')).status, 204)
      assert.equal((await callbackRequest(`/auth?token=${token}`)).status, 404)
      await saveScreenshot(driver, 'account-signed-in-through-server.png')
    })
  })

  // Whoever holds the callback port would receive the token the sign-in page
  // sends back: Sign In opens nothing and the account screen says why.
  for (const host of ['127.0.0.1', '::1']) {
    it(`opens no sign-in page while another user holds the callback port on ${host}`, async () => {
      const squatter = await holdAsAnotherUser(host, CALLBACK_PORT)
      let openedLinks
      try {
        await withWindow({ prepareHome: (home) => (openedLinks = recordOpenedLinks(home)) }, async (driver) => {
          await waitFor(driver, STARTED_UP, 'the page to start')
          await recordConsole(driver)
          await click(driver, 'Sign In')
          await until(async () => (await store(driver)).navView === 'account', 'the account screen')
          await driver.executeScript('document.querySelector("[data-action=sign-in]").click()')
          const text = await until(async () => {
            const t = await visibleText(driver)
            return /Sign-in cannot complete/.test(t) && t
          }, 'the reason')
          assert.match(text, /Sign-in cannot complete: Failed to start auth server: Address already in use/)
          assert.match(text, /Close that program and restart Varnel to sign in\./)
          // both clicks have been handled: each ended before asking for the sign-in page
          const refusals = await until(async () => {
            const errors = await driver.executeScript('return window.__errors')
            const refused = errors.filter((line) => line.startsWith('[useAuth] ❌ Sign-in not opened:'))
            return refused.length === 2 && refused
          }, 'both clicks to be refused')
          assert.deepEqual(refusals, Array(2).fill('[useAuth] ❌ Sign-in not opened: Failed to start auth server: Address already in use'))
          assert.deepEqual(openedLinks(), [])
          await saveScreenshot(driver, `account-sign-in-port-taken-${host === '::1' ? 'ipv6' : 'ipv4'}.png`)
        })
      } finally {
        squatter.kill()
      }
    })
  }
})

// A process of user "nobody" listening on host:port, until killed.
async function holdAsAnotherUser(host, port) {
  const script = `require('node:net').createServer()
    .listen({ host: '${host}', port: ${port}, ipv6Only: true }, () => console.log('LISTENING'))`
  const squatter = spawn('setpriv', ['--reuid', '65534', '--regid', '65534', '--clear-groups', process.execPath, '-e', script], {
    stdio: ['ignore', 'pipe', 'inherit'],
  })
  let output = ''
  squatter.stdout.on('data', (chunk) => (output += chunk))
  await until(() => output.includes('LISTENING') || squatter.exitCode !== null, `a listener on ${host}:${port}`)
  assert.match(output, /LISTENING/, `another user could not take ${host}:${port}`)
  return squatter
}
