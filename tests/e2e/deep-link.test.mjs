// Deep links between instances of the real application: a second start with a
// sign-in link hands the link to the running window and exits (with a failure
// when it cannot), the window takes a token only for a sign-in started in it
// and names the account it signed into, a link at first start signs nobody in,
// whatever the spelling, and leaves no token in sight of other users or in the
// log, a first instance that was killed leaves no lock behind that would
// swallow later links, and only the first of two windows takes handed-over links.
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { existsSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { before, describe, it } from 'node:test'
import {
  buildDir,
  By,
  clickOn,
  homeForTests,
  recordConsole,
  recordOpenedLinks,
  saveScreenshot,
  storeToken,
  until,
  waitFor,
  windowForTests,
} from './harness.mjs'

const app = join(buildDir, 'src/varnel')
const TOKEN = 'eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJlMmUifQ.c2lnbmF0dXJl'
const LINK = `varnel://auth/callback?token=${TOKEN}&state=e2e`

// Starts the application with `args`; an argument given as a Buffer is passed
// as those bytes, UTF-8 or not (node passes text only as UTF-8, so such
// arguments are spelled for the shell's printf).
function spawnApp(args, options) {
  if (!args.some((arg) => Buffer.isBuffer(arg))) return spawn(app, args, options)
  const octal = (bytes) => [...bytes].map((byte) => `\\${byte.toString(8).padStart(3, '0')}`).join('')
  const script = 'exec "$0"' + args.map((arg) => ` "$(printf '${octal(Buffer.from(arg))}')"`).join('')
  return spawn('/bin/sh', ['-c', script, app], options)
}

// Starts the application as the desktop would, without WebDriver, in the home
// and with the fakes of `session`, on the run's display unless `display` is
// false; its standard error is collected in `log`.
function start({ home, fakes }, args, { display = true } = {}) {
  const env = { ...process.env, ...home.env, ...fakes.env, NO_PROXY: '127.0.0.1,localhost' }
  if (!display) {
    delete env.DISPLAY
    delete env.WAYLAND_DISPLAY
  }
  const child = spawnApp(args, {
    env,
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

// Fakes and a throwaway home for the tests of a block that start the
// application themselves with `block.start(args)`; what they started ends
// after the last test.
function homeForRuns() {
  const runs = []
  const block = homeForTests({ close: async () => { for (const run of runs) await stop(run) } })
  block.start = (args, options) => {
    const run = start(block, args, options)
    runs.push(run)
    return run
  }
  return block
}

// A process's command line as another local user ("nobody") reads it.
const commandLineSeenByOthers = (pid) =>
  execFileSync('setpriv', ['--reuid', '65534', '--regid', '65534', '--clear-groups', 'cat', `/proc/${pid}/cmdline`], {
    encoding: 'latin1',
  }).split('\0')

// The process of this build's application started with a link, found by its command line.
function linkedApplication() {
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    let args
    try {
      args = readFileSync(`/proc/${pid}/cmdline`, 'latin1').split('\0')
    } catch {
      continue // it ended meanwhile
    }
    if (args[0] === app && args.some((arg) => arg.startsWith('varnel://'))) return Number(pid)
  }
  return null
}

// An argument as other users may still see it once the application has read
// it: everything after the host of a link of the scheme, in any spelling,
// overwritten byte by byte.
const scrubbed = (arg) =>
  arg.replace(
    /(varnel(?::|%(?:25)*3a|：)(?:[/\\]|%(?:25)*2f|%(?:25)*5c)*[a-z0-9.-]{0,63})([\s\S]*)/i,
    (_, kept, rest) => kept + 'x'.repeat(Buffer.byteLength(rest)),
  )

const lockFile = (home) => join(home.env.XDG_CACHE_HOME, 'varnel_lock.txt')
const dropFolder = (home) => join(home.env.XDG_CACHE_HOME, 'varnel_deep_links')
const tokenFile = (home) => join(home.dataDir, 'com.varnel.app/auth_token.dat')

// What the application says when it refuses a sign-in link nobody asked for.
const REFUSED = /Varnel ignored a sign-in link it was not waiting for\./

const STORE = `document.getElementById('app').__vue_app__.config.globalProperties.$pinia.state.value.app`
const showAccount = (driver) => driver.executeScript(`${STORE}.navView = 'account'`)
const visibleText = (driver) => driver.executeScript('return document.body.innerText')

async function clickNavSignIn(driver) {
  await clickOn(driver, await driver.findElement(By.xpath("//nav//button[normalize-space()='Sign In']")))
}

describe('a sign-in link for the running window', () => {
  let openedLinks
  const session = windowForTests({ prepareHome: (home) => (openedLinks = recordOpenedLinks(home)) })

  before(async () => {
    await recordConsole(session.driver)
    await session.driver.executeScript(`
      window.__e2eEvents = [];
      const deliver = window.__varnelEvent;
      window.__varnelEvent = (event, payload) => {
        window.__e2eEvents.push({ event, payload, at: Date.now() });
        deliver(event, payload);
      };`)
  })

  it('is handed over by a second start, which exits at once, and handed in during a sign-in', async () => {
    await clickNavSignIn(session.driver)
    await until(() => openedLinks().length === 1, 'the sign-in page to open')
    assert.equal(readFileSync(lockFile(session.home), 'utf8'), 'locked')
    const second = start(session, [LINK])
    const { code } = await until(() => second.exit, 'the second start to exit', 30_000)
    assert.equal(code, 0, second.log)
    assert.match(second.log, /Another instance running, writing URL to file/)
    assert.doesNotMatch(second.log, /Auth server started/, 'it ends before it builds a window')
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

  it('is refused once that sign-in has ended, with a notice on the account screen', async () => {
    const { driver } = session
    // the hand-in above ended the sign-in (the token is not one the identity provider signed)
    await waitFor(driver, `return window.__errors.some((e) => e.startsWith('[useAuth] ❌ Failed to handle auth callback:'))`, 'the hand-in')
    const second = start(session, [LINK])
    const { code } = await until(() => second.exit, 'the second start to exit', 30_000)
    assert.equal(code, 0, second.log)
    const refused = await waitFor(
      driver,
      `return window.__e2eEvents.find((e) => e.event === 'auth-error') ?? null`,
      'the refusal',
    )
    assert.match(refused.payload, REFUSED)
    const callbacks = await driver.executeScript(`return window.__e2eEvents.filter((e) => e.event === 'auth-callback').length`)
    assert.equal(callbacks, 1, 'only the token of the sign-in was handed in')
    await showAccount(driver)
    const text = await visibleText(driver)
    assert.match(text, /Sign In Required/)
    assert.match(text, REFUSED)
    await saveScreenshot(driver, 'deep-link-refused.png')
  })

  it('makes a second start fail when the hand-over cannot be written', async () => {
    rmSync(dropFolder(session.home), { recursive: true, force: true })
    writeFileSync(dropFolder(session.home), '') // a file where the folder goes
    try {
      const second = start(session, [LINK])
      const { code } = await until(() => second.exit, 'the second start to exit', 30_000)
      assert.notEqual(code, 0, second.log)
      assert.match(second.log, /Could not hand the link over to the running instance: Not a directory/)
    } finally {
      rmSync(dropFolder(session.home))
    }
  })

  // The window would drop such a link unread: the start that would hand it
  // over fails instead, saying why, and writes nothing.
  it('makes a second start fail, with the reason, for a link the window would drop', async () => {
    const prefix = 'varnel://auth/callback?token='
    const cases = [
      { arg: prefix + 'A'.repeat(16 * 1024 + 1 - prefix.length), reason: 'larger than 16384 bytes' },
      { arg: Buffer.concat([Buffer.from(prefix + TOKEN), Buffer.from([0xff])]), reason: 'not UTF-8' },
    ]
    const events = () => session.driver.executeScript(`return window.__e2eEvents.length`)
    const before = await events()
    for (const { arg, reason } of cases) {
      const second = start(session, [arg])
      const { code } = await until(() => second.exit, 'the second start to exit', 30_000)
      assert.equal(code, 1, second.log)
      assert.match(second.log, new RegExp(`The running instance would drop this link: ${reason}`))
      const folder = dropFolder(session.home)
      assert.deepEqual(existsSync(folder) ? readdirSync(folder) : [], [], 'nothing was handed over')
    }
    // a link the window takes still arrives after them
    const second = start(session, [LINK])
    assert.equal((await until(() => second.exit, 'the second start to exit', 30_000)).code, 0, second.log)
    await until(async () => (await events()) > before, 'the window to take the link')
    assert.equal(await events(), before + 1)
  })
})

// The navigation bar's account line, as the user sees it after a sign-in:
// `clipped` when its end (the end of the domain, or of a line without an
// address) is cut off from sight; its middle may give way to "…".
const accountLine = (driver) =>
  driver.executeScript(`
    const e = document.querySelector('nav [data-field=signed-in-as]')
    if (!e || e.offsetParent === null) return null
    const end = e.lastElementChild
    return { text: e.textContent.trim(), title: e.title, clipped: end.scrollWidth > end.clientWidth || e.scrollHeight > e.clientHeight }`)

// The start-up's status check of a stored token waits for the identity
// provider's key set, up to the fetch's time-out: a link refused meanwhile is
// still shown.
describe('a sign-in link while the start-up check waits for the key set', () => {
  const session = windowForTests({
    keySetDelayMs: 20_000,
    prepareHome: (home) => storeToken(home, session.fakes.userToken),
  })

  it('is refused with a notice on the account screen', async () => {
    const { driver } = session
    const second = start(session, [LINK])
    assert.equal((await until(() => second.exit, 'the second start to exit', 30_000)).code, 0, second.log)
    await showAccount(driver)
    await until(async () => REFUSED.test(await visibleText(driver)), 'the notice of the refused link')
    await saveScreenshot(driver, 'deep-link-refused-while-key-set-waits.png')
  })
})

describe('the account a sign-in link signs into', () => {
  let openedLinks
  const session = windowForTests({ prepareHome: (home) => (openedLinks = recordOpenedLinks(home)) })

  // A web page can hand in a token of an account of its own: the user must see
  // whose account the window is in, domain and all.
  it('is named in the navigation bar with its whole domain, or by its id when it has no address', async () => {
    const { driver, fakes } = session
    const lookalike = 'victim@varnel.example.account-4471-billing-support-desk.attacker.example'
    await clickNavSignIn(driver)
    await until(() => openedLinks().length === 1, 'the sign-in page to open')
    const handOver = async (link) => {
      const second = start(session, [link])
      const { code } = await until(() => second.exit, 'the second start to exit', 30_000)
      assert.equal(code, 0, second.log)
    }
    // in capitals, as a desktop may pass it
    await handOver(`VARNEL://auth/callback?token=${fakes.env.VARNEL_FAKE_LOOKALIKE_TOKEN}`)
    await until(async () => (await accountLine(driver))?.text.endsWith('attacker.example'), 'the account line')
    assert.deepEqual(await accountLine(driver), {
      text: `Signed in as ${lookalike}`,
      title: `Signed in as ${lookalike}`,
      clipped: false,
    })
    await saveScreenshot(driver, 'account-line-lookalike-domain.png')

    await showAccount(driver)
    await clickOn(driver, await driver.findElement(By.xpath("//button[normalize-space()='Sign Out']")))
    await clickOn(driver, await driver.findElement(By.xpath("//button[normalize-space()='Sign In' and not(ancestor::nav)]")))
    await until(() => openedLinks().length === 2, 'the second sign-in page to open')
    await handOver(`--url=varnel://auth/callback?token=${fakes.env.VARNEL_FAKE_NO_EMAIL_TOKEN}`)
    await until(async () => (await accountLine(driver))?.text.includes('user_no_email'), 'the account line')
    assert.deepEqual(await accountLine(driver), {
      text: 'Signed in as account user_no_email (no e-mail address)',
      title: 'Signed in as account user_no_email, which has no e-mail address',
      clipped: false,
    })
    await saveScreenshot(driver, 'account-line-no-email.png')
    await showAccount(driver)
    const detail = await driver.executeScript(`return document.querySelector('[data-field="email"]').textContent.trim()`)
    assert.equal(detail, 'Account user_no_email, which has no e-mail address')
    await saveScreenshot(driver, 'account-screen-no-email.png')
  })
})

describe('a sign-in link at first start', () => {
  // A web page can make the browser start the application with a link: a token
  // in it (here one the identity provider accepts) must not sign the user in.
  const session = windowForTests({ args: (fakes) => [`varnel://auth/callback?token=${fakes.userToken}`] })

  it('signs nobody in and says so on the account screen', async () => {
    const { driver, fakes, home } = session
    await showAccount(driver)
    const text = await until(async () => {
      const t = await visibleText(driver)
      return REFUSED.test(t) && t
    }, 'the notice')
    assert.match(text, /Sign In Required/)
    assert.doesNotMatch(text, /Welcome back!/)
    assert.equal(await driver.executeScript(`return ${STORE}.userEmail`), '')
    assert.ok(!existsSync(tokenFile(home)), 'no token was stored')
    await saveScreenshot(driver, 'deep-link-first-start-refused.png')
    // the running window's command line no longer shows the token to other users
    const pid = linkedApplication()
    assert.ok(pid, 'the application started with the link runs')
    const seen = commandLineSeenByOthers(pid)
    assert.ok(seen.includes(scrubbed(`varnel://auth/callback?token=${fakes.userToken}`)), seen.join(' '))
    assert.ok(!seen.join(' ').includes(fakes.userToken.split('.')[2]), 'no part of the token')
  })
})

describe('a first instance that was killed', () => {
  const block = homeForRuns()

  it('leaves no lock that would send the next link to nobody', async () => {
    const { home } = block
    const first = block.start([])
    await until(() => first.log.includes('Deep link handler setup complete'), 'the first start', 30_000)
    first.child.kill('SIGKILL')
    await first.exited
    assert.ok(existsSync(lockFile(home)), 'the lock file stays behind after SIGKILL')

    const next = block.start([LINK])
    await until(() => next.log.includes('Deep link handler setup complete') || next.exit, 'the next start', 30_000)
    assert.equal(next.exit, null, `the next start ran on: ${next.log}`)
    assert.match(next.log, new RegExp(`Extracted token from deep link \\(length: ${TOKEN.length}\\)`))
    // handled whole, while other users read only a scrubbed link
    assert.deepEqual(commandLineSeenByOthers(next.child.pid), [app, scrubbed(LINK), ''])
    assert.match(next.log, /Refused a sign-in link: no sign-in is waiting for a token/)
    assert.doesNotMatch(next.log, /Another instance running/)
    assert.equal(readFileSync(lockFile(home), 'utf8'), 'locked')
  })
})

describe('a sign-in link in another spelling at first start', () => {
  const block = homeForRuns()

  it('is taken as the link, and leaves no token on the command line or in the log', async () => {
    const args = [
      `VARNEL://auth/callback?token=${TOKEN}`,
      `--url=varnel://auth/callback#token=${TOKEN}`,
      `--url=Varnel://auth/callback/token=${TOKEN}`,
      `varnel://auth/callback?token%3D${TOKEN}`,
      `varnel://auth/callback%3Ftoken%3D${TOKEN}`,
      `varnel://auth/callback/${TOKEN}`,
      `varnel%3A//auth/callback?token=${TOKEN}`,
      `varnel://auth/callback?${TOKEN}`,
      `varnel://auth/callback?token&${TOKEN}`,
      `varnel://auth/callback?token＝${TOKEN}`,
      `varnel%253A//auth/callback?token=${TOKEN}`,
      `varnel：//auth/callback?token=${TOKEN}`,
    ]
    const run = block.start(args)
    await until(() => run.log.includes('Deep link handler setup complete') || run.exit, 'the start', 30_000)
    assert.equal(run.exit, null, `the start ran on: ${run.log}`)
    // read as bytes, one character each
    const asBytes = (text) => Buffer.from(text).toString('latin1')
    assert.deepEqual(commandLineSeenByOthers(run.child.pid), [app, ...args.map((arg) => asBytes(scrubbed(arg))), ''])
    assert.match(run.log, new RegExp(`Extracted token from deep link \\(length: ${TOKEN.length}\\)`))
    assert.match(run.log, /Refused a sign-in link: no sign-in is waiting for a token/)
    for (const part of TOKEN.split('.')) assert.ok(!run.log.includes(part), `the log shows ${part}`)
  })
})

describe('a start with a link, no window holding the lock and no display', () => {
  const block = homeForRuns()

  it('ends with a failure and says on standard error that the link was not handled', async () => {
    const run = block.start([LINK], { display: false })
    const { code, signal } = await until(() => run.exit, 'the start to end', 30_000)
    assert.deepEqual({ code, signal }, { code: 1, signal: null }, run.log)
    assert.match(
      run.log,
      /^Varnel could not open its window: no display could be opened\. The link it was started with was not handled/m,
    )
    assert.doesNotMatch(run.log, /CRASH/)
  })
})

describe('two windows', () => {
  const block = homeForRuns()

  const started = async (args) => {
    const run = block.start(args)
    await until(() => run.log.includes('Deep link handler setup complete') || run.exit, 'the start', 30_000)
    assert.equal(run.exit, null, `the start ran on: ${run.log}`)
    return run
  }

  it('only the one that holds the lock takes handed-over links, and the lock passes on when it ends', async () => {
    const first = await started([])
    const further = await started([])
    assert.match(first.log, /Polling for deep link file at/)
    assert.doesNotMatch(further.log, /Polling for deep link file at/, 'the second window watches no drop folder')
    // links handed over one right after another, faster than the window looks:
    // every one arrives, in the order handed over (told apart by their lengths)
    const lengths = [1, 2, 3, 4].map((n) => TOKEN.length + n)
    for (const length of lengths) {
      const second = start(block, [`varnel://auth/callback?token=${TOKEN.padEnd(length, 'A')}`])
      const { code } = await until(() => second.exit, 'the hand-over', 30_000)
      assert.equal(code, 0, second.log)
    }
    const handled = () =>
      [...first.log.matchAll(/Extracted token from deep link \(length: (\d+)\)/g)].map((m) => Number(m[1]))
    await until(() => handled().length >= lengths.length, 'the first window to take the links')
    assert.deepEqual(handled(), lengths)
    assert.doesNotMatch(further.log, /Found URL in file/)

    // the first window ends: the further one takes the lock and the next link over
    await stop(first)
    await until(() => further.log.includes('Took the lock over from a window that ended'), 'the take-over')
    const second = start(block, [LINK])
    const { code } = await until(() => second.exit, 'the hand-over', 30_000)
    assert.equal(code, 0, second.log)
    await until(() => further.log.includes('Found URL in file'), 'the further window to take the link')
  })
})
