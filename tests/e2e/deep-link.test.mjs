// Deep links between instances of the real application: a second start with a
// sign-in link hands the link to the running window and exits, and a first
// instance that was killed leaves no lock behind that would swallow later links.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import { buildDir, launch, makeHome, saveScreenshot, startFakes, STARTED_UP, until, waitFor } from './harness.mjs'

const app = join(buildDir, 'src/varnel')
const TOKEN = 'eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJlMmUifQ.c2lnbmF0dXJl'
const LINK = `varnel://auth/callback?token=${TOKEN}&state=e2e`

// Starts the application as the desktop would, without WebDriver; its standard
// error is collected in `log`.
function start(home, fakes, args) {
  const child = spawn(app, args, {
    env: { ...process.env, ...home.env, ...fakes.env, NO_PROXY: '127.0.0.1,localhost' },
    stdio: ['ignore', 'ignore', 'pipe'],
  })
  const run = { child, log: '', exit: null }
  child.stderr.on('data', (chunk) => (run.log += chunk))
  run.exited = new Promise((done) => child.once('exit', (code, signal) => done((run.exit = { code, signal, at: Date.now() }))))
  return run
}

async function stop(run) {
  if (run.exit) return
  run.child.kill('SIGTERM')
  await run.exited
}

const lockFile = (home) => join(home.env.XDG_CACHE_HOME, 'varnel_lock.txt')

describe('a sign-in link for the running window', () => {
  let fakes, home, session

  before(async () => {
    fakes = await startFakes()
    home = makeHome()
    session = await launch({ home, fakes })
    await waitFor(session.driver, STARTED_UP, 'the page to start')
    await session.driver.executeScript(`
      window.__e2eEvents = [];
      const deliver = window.__varnelEvent;
      window.__varnelEvent = (event, payload) => {
        window.__e2eEvents.push({ event, payload, at: Date.now() });
        deliver(event, payload);
      };`)
  })
  after(async () => {
    await session?.quit()
    await fakes?.stop()
    await home?.remove()
  })

  it('is handed over by a second start, which exits at once', async () => {
    assert.equal(readFileSync(lockFile(home), 'utf8'), 'locked')
    const second = start(home, fakes, [LINK])
    const { code } = await until(() => second.exit, 'the second start to exit', 30_000)
    assert.equal(code, 0, second.log)
    assert.match(second.log, /Another instance running, writing URL to file/)
    assert.doesNotMatch(second.log, new RegExp(TOKEN.split('.')[1]), 'no log line shows the token')

    const received = await waitFor(
      session.driver,
      `return window.__e2eEvents.find((e) => e.event === 'auth-callback') ?? null`,
      'the auth-callback event',
    )
    assert.equal(received.payload, TOKEN)
    assert.ok(received.at - second.exit.at < 1000, `arrived ${received.at - second.exit.at} ms after the hand-over`)
    const pending = await session.driver.executeScript(
      `return window.__e2eEvents.filter((e) => e.event.startsWith('auth')).length`)
    assert.equal(pending, 1, 'exactly one event')
    await saveScreenshot(session.driver, 'deep-link-handed-over.png')
  })
})

describe('a first instance that was killed', () => {
  let fakes, home, runs = []

  before(async () => {
    fakes = await startFakes()
    home = makeHome()
  })
  after(async () => {
    for (const run of runs) await stop(run)
    await fakes?.stop()
    await home?.remove()
  })

  it('leaves no lock that would send the next link to nobody', async () => {
    const first = start(home, fakes, [])
    runs.push(first)
    await until(() => first.log.includes('Deep link handler setup complete'), 'the first start', 30_000)
    first.child.kill('SIGKILL')
    await first.exited
    assert.ok(existsSync(lockFile(home)), 'the lock file stays behind after SIGKILL')

    const next = start(home, fakes, [LINK])
    runs.push(next)
    await until(() => next.log.includes('Deep link handler setup complete') || next.exit, 'the next start', 30_000)
    assert.equal(next.exit, null, `the next start ran on: ${next.log}`)
    assert.match(next.log, new RegExp(`Extracted token from deep link \\(length: ${TOKEN.length}\\)`))
    assert.doesNotMatch(next.log, /Another instance running/)
    assert.equal(readFileSync(lockFile(home), 'utf8'), 'locked')
  })
})
