// Runs the real application under WebDriver: the loopback fakes of the remote
// services, WebKitWebDriver, and one application per session, each with its
// own throwaway home. Nothing here talks to any address but loopback.
import { spawn, execFileSync } from 'node:child_process'
import { createRequire } from 'node:module'
import { createInterface } from 'node:readline'
import { chmodSync, mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:net'
import { after, before } from 'node:test'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { startScreen, stop, stopGroup, withTimeout } from './processes.mjs'
export { startScreen, withTimeout } from './processes.mjs'

const root = resolve(import.meta.dirname, '../..')
const require = createRequire(join(root, 'frontend/package.json'))
const { By, Key, WebDriver } = require('selenium-webdriver')
export { By, Key }
const { Executor, HttpClient } = require('selenium-webdriver/http')

export const buildDir = resolve(root, process.env.VARNEL_BUILD_DIR ?? 'build/release')
export const artifactsDir = join(root, 'tests/artifacts')
const app = join(buildDir, 'src/varnel')
const fakesProgram = join(buildDir, 'tests/varnel-fakes')

// A crowded two-core machine has taken a minute to start a window.
const SESSION_TIMEOUT_MS = 180_000
const READY_TIMEOUT_MS = 20_000

// The host of a compiled-in endpoint (`kVersionUrl`, ...), as this build has it.
export function endpointHost(name) {
  const header = readFileSync(join(buildDir, 'src/base/endpoints.hpp'), 'utf8')
  const url = header.match(new RegExp(`${name} = "([^"]*)"`))[1]
  return new URL(url).hostname
}

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer()
    server.once('error', fail)
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => done(port))
    })
  })
}

// The fakes of every remote service, behind a CONNECT proxy. `routes` override
// answers: [{host, prefix, status, body}], where status 'hold' leaves the
// requests unanswered while the fakes run. Each request that reaches them is
// kept in `requests`. `userToken` is the fake user's sign-in token, which the
// fakes' identity provider and coach accept. `keySetDelayMs` makes the
// provider's key set answer that late.
export async function startFakes(routes = [], { keySetDelayMs = 0 } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'varnel-e2e-fakes-'))
  const args = ['--dir', dir, '--key-set-delay', String(keySetDelayMs)]
  routes.forEach((route, i) => {
    const file = join(dir, `route-${i}.body`)
    writeFileSync(file, route.body)
    args.push('--route', route.host, route.prefix, String(route.status), file)
  })
  const child = spawn(fakesProgram, args, { stdio: ['ignore', 'pipe', 'inherit'] })
  const stopFakes = async () => {
    await stop(child)
    rmSync(dir, { recursive: true, force: true })
  }
  const env = {}
  const requests = []
  let userToken = ''
  const lines = createInterface({ input: child.stdout })
  try {
    await withTimeout(
      new Promise((ready, fail) => {
        child.once('error', fail)
        child.once('exit', (code) => fail(new Error(`varnel-fakes ended with ${code}`)))
        lines.on('line', (line) => {
          if (line === 'READY') ready()
          else if (line.startsWith('{')) requests.push(JSON.parse(line))
          else if (line.startsWith('VARNEL_FAKE_USER_TOKEN=')) userToken = line.slice(line.indexOf('=') + 1)
          else if (line.includes('=')) env[line.slice(0, line.indexOf('='))] = line.slice(line.indexOf('=') + 1)
        })
      }),
      READY_TIMEOUT_MS,
      'starting the fakes',
    )
  } catch (error) {
    await stopFakes()
    throw error
  }
  return { env, requests, userToken, stop: stopFakes }
}

function removed(dir) {
  try {
    rmSync(dir, { recursive: true, force: true })
    return true
  } catch {
    return false
  }
}

// A throwaway home for one or more runs of the application.
export function makeHome() {
  const dir = mkdtempSync(join(tmpdir(), 'varnel-e2e-home-'))
  for (const sub of ['home', 'data', 'cache', 'config', 'runtime']) mkdirSync(join(dir, sub), { mode: 0o700 })
  return {
    dir,
    dataDir: join(dir, 'data'),
    env: {
      HOME: join(dir, 'home'),
      XDG_DATA_HOME: join(dir, 'data'),
      XDG_CACHE_HOME: join(dir, 'cache'),
      XDG_CONFIG_HOME: join(dir, 'config'),
      XDG_RUNTIME_DIR: join(dir, 'runtime'),
    },
    // The web process of a closed window may still be writing its caches.
    remove: () => until(() => removed(dir), `removing ${dir}`, 15_000),
  }
}

// Stores `token` in `home` as a sign-in of an earlier run leaves it: the token
// file of the application's data folder, XORed with this build's file key.
export function storeToken(home, token) {
  const header = readFileSync(join(buildDir, 'src/base/endpoints.hpp'), 'utf8')
  const key = Buffer.from(header.match(/kTokenFileKey = "([^"]*)"/)[1])
  const bytes = Buffer.from(token).map((byte, i) => byte ^ key[i % key.length])
  const dir = join(home.dataDir, 'com.varnel.app')
  mkdirSync(dir, { recursive: true, mode: 0o700 })
  writeFileSync(join(dir, 'auth_token.dat'), bytes, { mode: 0o600 })
  return join(dir, 'auth_token.dat')
}

// Starts WebKitWebDriver and, through it, the application with --automation
// and `args`.
export async function launch({ home, fakes, args = [] }) {
  const port = await freePort()
  const env = {
    ...process.env,
    ...home.env,
    ...fakes.env,
    // WebDriver reaches the application's inspector on loopback, never through the proxy.
    NO_PROXY: '127.0.0.1,localhost',
    no_proxy: '127.0.0.1,localhost',
    https_proxy: fakes.env.HTTPS_PROXY,
    http_proxy: fakes.env.HTTP_PROXY,
    // The virtual X server has only Mesa's software GL, whose rasteriser now and
    // then crashes the web view's GPU painting thread; paint on the CPU instead.
    WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1',
    // The fakes answer on loopback whatever routes the machine has; without a
    // default route (a private network namespace) the system's network monitor
    // turns navigator.onLine false at a moment that varies with the load, and
    // the page may start on the Offline screen. Tests that need offline say so
    // in the page.
    GIO_USE_NETWORK_MONITOR: 'base',
  }
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  })
  // The window's log (the driver's and the application's output) goes on to
  // the test's, and until the session stands it is kept for a failure to show.
  let startLog = ''
  for (const stream of [driverProcess.stdout, driverProcess.stderr]) {
    stream.on('data', (chunk) => {
      process.stderr.write(chunk)
      if (startLog !== null) startLog += chunk
    })
  }
  const url = `http://127.0.0.1:${port}`
  const capabilities = {
    'webkitgtk:browserOptions': { binary: app, args: ['--automation', ...args] },
  }
  const deadline = Date.now() + SESSION_TIMEOUT_MS
  let driver
  try {
    driver = await withTimeout(
      (async () => {
        // The driver needs a moment to listen; retry the first connection.
        for (;;) {
          try {
            const session = WebDriver.createSession(new Executor(new HttpClient(url)), capabilities)
            await session.getSession()
            return session
          } catch (error) {
            if (Date.now() > deadline || !/ECONNREFUSED/.test(String(error))) throw error
            await new Promise((wait) => setTimeout(wait, 250))
          }
        }
      })(),
      SESSION_TIMEOUT_MS,
      'creating the WebDriver session',
    )
  } catch (error) {
    await stopGroup(driverProcess)
    error.message += `\nThe window's log:\n${startLog}`
    throw error
  } finally {
    startLog = null
  }
  return {
    driver,
    async quit() {
      try {
        await withTimeout(driver.quit(), 15_000, 'ending the session')
      } finally {
        await stopGroup(driverProcess)
      }
    },
  }
}

// Runs `body(driver, fakes)` in one test with the application launched in a
// throwaway home with the fakes, and ends all three after, whatever happened.
// `routes` go to startFakes; `prepareHome(home)` runs before the launch. The
// body waits for what it needs: a start past the loading screen or another.
export async function withWindow({ routes, prepareHome } = {}, body) {
  const fakes = await startFakes(routes)
  const home = makeHome()
  try {
    prepareHome?.(home)
    const app = await launch({ home, fakes })
    try {
      return await body(app.driver, fakes)
    } finally {
      await app.quit()
    }
  } finally {
    await fakes.stop()
    await home.remove()
  }
}

// Fakes and a throwaway home for the tests of the enclosing describe block,
// which start the application themselves (restarts, several windows). After
// the last test `close()` ends what they started, then fakes and home go.
// `routes` go to startFakes. Answers {fakes, home}, filled in when the block
// starts: `launch(session)` starts the application there.
export function homeForTests({ routes, keySetDelayMs, close } = {}) {
  const session = {}
  before(async () => {
    session.fakes = await startFakes(routes, { keySetDelayMs })
    session.home = makeHome()
  })
  after(async () => {
    try {
      await close?.()
    } finally {
      await session.fakes?.stop()
      await session.home?.remove()
    }
  })
  return session
}

// One application for the tests of the enclosing describe block: in a
// throwaway home, with the fakes, started before the first test and past its
// loading screen, closed after the last. Options: `screen` [width, height]
// gives it a virtual screen of its own; `routes` and `keySetDelayMs` go to
// startFakes; `args` go to launch, or are answered by `args(fakes)` for
// arguments that name what the fakes hand out; `scriptTimeoutMs` bounds the page's asynchronous
// scripts; `prepareHome(home)` runs before the launch. Answers the session,
// filled in when the block starts: {driver, app, fakes, home, started},
// `started` being the app store at start-up.
export function windowForTests({ screen, routes, keySetDelayMs, args = [], scriptTimeoutMs, prepareHome } = {}) {
  let display
  const session = homeForTests({
    routes,
    keySetDelayMs,
    async close() {
      try {
        await session.app?.quit()
      } finally {
        await display?.stop()
      }
    },
  })
  before(async () => {
    if (screen) display = await startScreen(...screen)
    prepareHome?.(session.home)
    const env = display ? { ...session.home.env, DISPLAY: display.display } : session.home.env
    const appArgs = typeof args === 'function' ? args(session.fakes) : args
    session.app = await launch({ home: { ...session.home, env }, fakes: session.fakes, args: appArgs })
    session.driver = session.app.driver
    if (scriptTimeoutMs) await session.driver.manage().setTimeouts({ script: scriptTimeoutMs })
    // A key set held back holds the sign-in check: such a test acts while it waits.
    session.started = await waitFor(session.driver, keySetDelayMs ? PAGE_SHOWN : STARTED_UP, 'the page to start')
  })
  return session
}

// Polls `check` until it answers something truthy, and answers that.
export async function until(check, what, timeoutMs = 20_000) {
  const deadline = Date.now() + timeoutMs
  for (;;) {
    const value = await check()
    if (value) return value
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`)
    await new Promise((wait) => setTimeout(wait, 100))
  }
}

// Runs `script` in the page until it answers something truthy.
export const waitFor = (driver, script, what) => until(() => driver.executeScript(script), what)

// Script: the page's app store as plain data once start-up has left the
// loading screen, else null.
export const PAGE_SHOWN = `
  const app = document.getElementById('app').__vue_app__;
  const state = app && app.config.globalProperties.$pinia.state.value.app;
  return state && !['trainer', 'loadingAssets'].includes(state.navView)
    ? JSON.parse(JSON.stringify(state)) : null;`

// Script: as PAGE_SHOWN, once the start-up's sign-in check has answered too
// (until then the bar shows neither Sign In nor an account).
export const STARTED_UP = `
  if (document.querySelector('nav [data-field=sign-in-checking]')) return null;
  ${PAGE_SHOWN}`

// Records the page's console lines from here on: window.__logs gets the
// log lines, window.__errors the error lines.
export const recordConsole = (driver) =>
  driver.executeScript(`
    window.__logs = [];
    window.__errors = [];
    for (const [level, lines] of [['log', window.__logs], ['error', window.__errors]]) {
      const print = console[level];
      console[level] = (...args) => { lines.push(args.map(String).join(' ')); print(...args); };
    }`)

// Records every message the page sends to the native side from here on, as
// parsed objects, for sentMessages. The handler is held: the page's wrapper of
// it lives only while referenced, and a new one would not record.
export const recordSentMessages = (driver) =>
  driver.executeScript(`
    const handler = window.webkit.messageHandlers.varnel;
    const post = handler.postMessage.bind(handler);
    window.__recordingHandler = handler;
    window.__sentMessages = [];
    handler.postMessage = (text) => { window.__sentMessages.push(JSON.parse(text)); post(text); };`)

export const sentMessages = (driver) => driver.executeScript('return window.__sentMessages')

// Calls a command through the same channel as the page's bridge and answers
// {ok, value} or {ok: false, error}.
export async function callCommand(driver, message) {
  return driver.executeAsyncScript(
    `const [message, done] = arguments;
     const ids = crypto.getRandomValues(new Uint32Array(2));
     window['_' + ids[0]] = (value) => done({ ok: true, value });
     window['_' + ids[1]] = (error) => done({ ok: false, error });
     window.webkit.messageHandlers.varnel.postMessage(
       JSON.stringify({ ...message, callback: ids[0], error: ids[1] }));`,
    message,
  )
}

// The names of the top-level windows on the X display.
export function windowNames() {
  const tree = execFileSync('xwininfo', ['-root', '-children'], { encoding: 'utf8' })
  return [...tree.matchAll(/^\s+0x[0-9a-f]+ "([^"]*)"/gm)].map((m) => m[1])
}

// Saves a screenshot once two animation frames have passed (the first can
// still show a stale frame).
export async function saveScreenshot(driver, name) {
  await driver.executeAsyncScript(
    'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));',
  )
  mkdirSync(artifactsDir, { recursive: true })
  const file = join(artifactsDir, name)
  writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64'))
  return file
}

// What the user sees of the element `css` finds: the characters drawn on
// the screen, in order, with runs of white space, a new line or a gap as one
// space; null when nothing of it is drawn. A character counts when it lies in
// the window and inside every box around it that clips, and its element is
// neither hidden, transparent nor covered at its middle. (textContent also
// holds text that is cut off or hidden; WebDriver's element text here leaves
// out text that is shown, such as the part of a line before an ellipsis.)
export const shownText = (driver, css) =>
  driver.executeScript(
    `const root = document.querySelector(arguments[0]);
     if (!root) return null;
     const clips = (e) => /hidden|clip|scroll|auto/.test(getComputedStyle(e).overflowX + getComputedStyle(e).overflowY);
     const styleShows = (e) => !e.checkVisibility || e.checkVisibility({ opacityProperty: true, visibilityProperty: true });
     const inside = (r, b) => r.left >= b.left - 0.5 && r.right <= b.right + 0.5 && r.top >= b.top - 0.5 && r.bottom <= b.bottom + 0.5;
     let text = '';
     let last = null;
     const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
     for (let node = walker.nextNode(); node; node = walker.nextNode()) {
       if (!styleShows(node.parentElement)) continue;
       for (let i = 0; i < node.length; i++) {
         const range = document.createRange();
         range.setStart(node, i);
         range.setEnd(node, i + 1);
         const r = range.getBoundingClientRect();
         if (r.width === 0 || r.height === 0) continue;
         if (!inside(r, { left: 0, top: 0, right: innerWidth, bottom: innerHeight })) continue;
         let clipped = false;
         for (let e = node.parentElement; e && !clipped; e = e.parentElement) clipped = clips(e) && !inside(r, e.getBoundingClientRect());
         const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
         if (clipped || !hit || !(root.contains(hit) || hit.contains(root))) continue;
         if (last && (r.top >= last.bottom - 2 || r.left > last.right + r.height / 2)) text += ' ';
         text += node.data[i];
         last = r;
       }
     }
     return text.replace(/\\s+/g, ' ').trim() || null;`,
    css,
  )

// The web view's automation session refuses WebDriver's own input (element
// click, send keys and actions all answer "unsupported operation"), so tests
// act through the page: a click on an element the user can see, and text
// typed into a field followed by the events a user's typing and leaving fire.
export async function clickOn(driver, element) {
  if (!(await element.isDisplayed())) throw new Error('the element to click is not shown')
  await driver.executeScript('arguments[0].click()', element)
}

export async function typeInto(driver, element, text) {
  if (!(await element.isDisplayed())) throw new Error('the field to type into is not shown')
  await driver.executeScript(
    `const [field, text] = arguments;
     field.focus();
     field.value = text;
     field.dispatchEvent(new Event('input', { bubbles: true }));
     field.dispatchEvent(new Event('change', { bubbles: true }));
     field.blur();`,
    element,
    text,
  )
}

// Types `text` into the open range editor of `slot` (0 OOP, 1 IP) and waits
// until the native slot took it: the field then shows the slot's canonical text.
export async function typeRangeText(driver, slot, text) {
  const field = `[data-range-slot="${slot}"] [data-role=range-text]`
  await typeInto(driver, await driver.findElement(By.css(field)), text)
  await until(
    async () =>
      (await driver.executeScript('return document.querySelector(arguments[0]).value', field)) ===
      (await callCommand(driver, { cmd: 'range_to_string', player: slot })).value,
    `range ${slot} to be taken`,
  )
}

// A key press as the browser fires it for the focused element (a capital
// letter with Shift held); answers whether the page took the key.
export function pressKey(driver, key) {
  return driver.executeScript(
    `const [key, shiftKey] = arguments;
     const event = new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true });
     document.activeElement.dispatchEvent(event);
     return event.defaultPrevented;`,
    key,
    key.length === 1 && key !== key.toLowerCase(),
  )
}

// Makes a script the desktop's handler of https links, so that opening a
// link records it instead of reaching any browser.
export function recordOpenedLinks(home) {
  const log = join(home.dir, 'opened.txt')
  const script = join(home.dir, 'open-link.sh')
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`)
  chmodSync(script, 0o755)
  const apps = join(home.dataDir, 'applications')
  mkdirSync(apps, { recursive: true })
  writeFileSync(
    join(apps, 'e2e-open-link.desktop'),
    `[Desktop Entry]\nType=Application\nName=Link recorder\nExec=${script} %u\nMimeType=x-scheme-handler/https;\n`,
  )
  writeFileSync(
    join(home.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=e2e-open-link.desktop\n',
  )
  return () => {
    try {
      return readFileSync(log, 'utf8').split('\n').filter(Boolean)
    } catch {
      return []
    }
  }
}
