// The page against the loopback fakes of the remote services: the version
// check's verdict, the page's own error reports, and a sign-in through the
// local sign-in server while another user's program watches it.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import http from 'node:http'
import { createInterface } from 'node:readline'
import { describe, it } from 'node:test'
import { endpointHost, recordOpenedLinks, saveScreenshot, STARTED_UP, until, waitFor, withWindow } from './harness.mjs'

const query = (request) => new URLSearchParams(request.target.slice(request.target.indexOf('?') + 1))

describe('the page online', () => {
  it('shows only the update screen when the version service requires an update', async () => {
    const versions = {
      version: '9.0.0',
      versionReleaseDate: '2026-01-01',
      releaseNotes: 'Everything is new.',
      notes: '',
      minimumVersionRequired: '9.0.0',
      minimumReleaseDate: '2026-01-01T00:00:00Z',
      minimumVersionReleaseNotes: 'Required.',
    }
    const route = { host: endpointHost('kVersionUrl'), prefix: '/', status: 200, body: JSON.stringify(versions) }
    await withWindow({ routes: [route] }, async (driver) => {
      await waitFor(driver, 'return document.querySelector("[data-screen=update-required]")', 'the update screen')
      const shown = await driver.executeScript(`return {
        text: document.body.innerText,
        screens: [...document.querySelectorAll('[data-screen]')].map((e) => e.dataset.screen),
        nav: document.querySelectorAll('nav').length }`)
      assert.match(shown.text, /Update Required/)
      assert.deepEqual(shown.screens, ['update-required'])
      assert.equal(shown.nav, 0)
      assert.match(shown.text, /Minimum Release Date:\s*\S/)
      assert.match(shown.text, /Critical Update Required:\s*Required\./)
      await saveScreenshot(driver, 'update-required.png')
    })
  })

  it('reports a promise rejection nobody handled as an ERROR event', async () => {
    await withWindow({}, async (driver, fakes) => {
      await waitFor(driver, STARTED_UP, 'the page to start')
      await driver.executeScript('Promise.reject(new Error("nobody handles this"))')
      const report = await until(
        () =>
          fakes.requests.find(
            (r) => r.host === endpointHost('kTelemetryUrl') && query(r).get('event_type') === 'ERROR',
          ),
        'the error report at the telemetry fake',
      )
      const metadata = JSON.parse(query(report).get('metadata'))
      assert.equal(metadata.message, 'nobody handles this')
      assert.equal(metadata.context, 'Promise rejection')
      assert.match(metadata.stack, /\S/)
    })
  })
})

const CALLBACK_PORT = 34521
const STORE = `return document.getElementById('app').__vue_app__.config.globalProperties.$pinia.state.value.app;`
const store = (driver) => driver.executeScript(`const s = (() => { ${STORE} })(); return JSON.parse(JSON.stringify(s));`)

// The browser's request to the local sign-in server when the web site sends
// it there: a top-level navigation.
function callback(path) {
  return new Promise((done, fail) => {
    const headers = { Host: `localhost:${CALLBACK_PORT}`, 'Sec-Fetch-Dest': 'document', 'Sec-Fetch-Mode': 'navigate', 'Sec-Fetch-Site': 'cross-site' }
    http
      .get({ host: '127.0.0.1', port: CALLBACK_PORT, path, headers }, (response) => {
        response.resume()
        response.on('end', () => done(response.statusCode))
      })
      .on('error', fail)
  })
}

// A program of another user (nobody) that asks the local sign-in server's
// "/poll" without pause and prints the outcome of every try as a line of
// JSON: the answer, or the error of a connection closed unanswered.
const POLLER = `
const http = require('node:http')
const say = (outcome) => console.log(JSON.stringify(outcome))
const poll = () => http
  .get({ host: '127.0.0.1', port: ${CALLBACK_PORT}, path: '/poll', headers: { Host: 'localhost:${CALLBACK_PORT}' } }, (response) => {
    let body = ''
    response.on('data', (chunk) => (body += chunk))
    response.on('end', () => { say({ status: response.statusCode, body }); setImmediate(poll) })
  })
  .on('error', (error) => { say({ refused: error.code }); setTimeout(poll, 5) })
poll()`

function startPollerAsNobody() {
  const child = spawn('setpriv', ['--reuid', '65534', '--regid', '65534', '--clear-groups', process.execPath, '-e', POLLER], {
    stdio: ['ignore', 'pipe', 'inherit'],
  })
  const answers = []
  createInterface({ input: child.stdout }).on('line', (line) => answers.push(JSON.parse(line)))
  return {
    answers,
    stop() {
      if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve()
      const exited = new Promise((done) => child.once('exit', done))
      child.kill('SIGKILL')
      return exited
    },
  }
}

describe('sign-in through the local server', () => {
  it('signs the window in while a program of another user polls the server, and answers that program nothing', async (t) => {
    if (process.getuid() !== 0) return t.skip('acting as another user needs root')
    // Sign In opens its page in the recorder, not in a browser
    await withWindow({ prepareHome: recordOpenedLinks }, async (driver, fakes) => {
      const poller = startPollerAsNobody()
      try {
        await waitFor(driver, STARTED_UP, 'the page to start')
        await until(() => poller.answers.length > 0, 'the first try of the other user')
        // the other user tries again and again from before the sign-in to its end
        const triesSince = (count) => until(() => poller.answers.length >= count + 5, 'five more tries of the other user')
        const clicked = await driver.executeScript(
          `const button = [...document.querySelectorAll('button')].find((b) => b.offsetParent !== null && b.innerText.trim() === 'Sign In');
           if (button) button.click();
           return Boolean(button);`,
        )
        assert.ok(clicked, 'a visible Sign In button')
        await triesSince(poller.answers.length)
        // an empty token is refused and ends nothing
        assert.equal(await callback('/auth?token='), 400)
        const token = encodeURIComponent(fakes.userToken)
        await until(async () => (await callback(`/auth?token=${token}`)) === 200, 'the sign-in to take the token')
        const tokenCame = poller.answers.length
        await until(async () => (await store(driver)).userEmail === 'player@varnel.example', 'the sign-in')
        await triesSince(tokenCame)
        await driver.executeScript(`Object.assign((() => { ${STORE} })(), { navView: 'account' })`)
        await until(async () => /Welcome back!/.test(await driver.executeScript('return document.body.innerText')), 'the account screen')
        await saveScreenshot(driver, 'account-signed-in-while-polled.png')
        await poller.stop()
        const answered = poller.answers.filter((outcome) => !outcome.refused)
        assert.deepEqual(answered, [], 'the other user got no answer, neither a token waiting (200) nor the token')
        assert.ok(poller.answers.length >= 15, `the other user tried throughout (${poller.answers.length} tries)`)
      } finally {
        await poller.stop()
      }
    })
  })
})
