// The run-solver screen in the real window: the board picked by clicking
// cards, Build Tree with its memory figure, solves to the target and a
// cancelled one while the window stays usable, a 50th solve whose counters
// upload never comes back, a flop too large for the machine, and the bunching
// precomputation feeding a solve.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { loadavg } from 'node:os'
import { join } from 'node:path'
import { createInterface } from 'node:readline'
import { before, describe, it } from 'node:test'
import {
  artifactsDir,
  buildDir,
  By,
  callCommand,
  clickOn,
  endpointHost,
  recordConsole,
  recordSentMessages,
  saveScreenshot,
  sentMessages,
  typeInto,
  typeRangeText,
  until,
  waitFor,
  windowForTests,
} from './harness.mjs'

const OOP_RANGE = 'AA-22,AKs-A2s,KQs-K2s,QJs-Q6s,JTs-J7s,T9s-T7s,98s,87s,76s,AKo-A9o,KQo-KTo,QJo'
const IP_RANGE = 'QQ-22,AQs-A2s,KQs-K5s,QJs-Q8s,JTs-J8s,T9s,98s,87s,AQo-ATo,KQo-KJo'
const FULL_RANGE = '22+,A2+,K2+,Q2+,J2+,T2+,92+,82+,72+,62+,52+,42+,32'
// The river spot: both ranges full, five bet and two raise sizes behind deep
// stacks. The headless driver solves it to 0.3 % in about a second on eight
// threads (about 150 steps of several milliseconds), so that the steps and not
// the page's messages (one to three milliseconds each) take most of the time,
// as in the spots users solve.
const RIVER_BETS = '25, 50, 75, 100, 150'
const RIVER_RAISES = '50, 100'
const RIVER_SIZES = { oopRiverBet: RIVER_BETS, oopRiverRaise: RIVER_RAISES, ipRiverBet: RIVER_BETS, ipRiverRaise: RIVER_RAISES }
const RIVER_STACK = 1500
const TURN_SIZES = Object.fromEntries(
  ['Turn', 'River'].flatMap((street) =>
    ['oop', 'ip'].flatMap((player) => [
      [`${player}${street}Bet`, '33, 75'],
      [`${player}${street}Raise`, '60'],
    ]),
  ),
)
// Three bet sizes on every street of a flop with both ranges full: tens of
// gigabytes, more than a test machine has.
const HUGE_FLOP_SIZES = Object.fromEntries(
  ['Flop', 'Turn', 'River'].flatMap((street) =>
    ['oop', 'ip'].flatMap((player) => [
      [`${player}${street}Bet`, '33, 75, 150'],
      [`${player}${street}Raise`, '60'],
    ]),
  ),
)
const FOLD_RANGES = ['22+,A2s+,K9s+,ATo+', '55+,A9s+,KTs+,AJo+']

// Page and driver solve the river spot in turn this many times.
const TIMED_ROUNDS = 3

// Qs Jh 2h, then 8d and 3s: card ids as the native side numbers them.
const RIVER_BOARD = [43, 38, 2, 25, 7]

const STORE = `const store = (id) => document.getElementById('app').__vue_app__.config.globalProperties.$pinia._s.get(id);`

describe('the run-solver screen', () => {
  // The counters' upload service never answers: only a 50th count uploads,
  // and the solve that makes it must not wait for it.
  const session = windowForTests({
    routes: [{ host: endpointHost('kSessionUploadUrl'), prefix: '/', status: 'hold', body: '' }],
    scriptTimeoutMs: 180_000,
  })
  let driver
  before(() => ({ driver } = session))

  const inPage = (script, ...args) => driver.executeScript(STORE + script, ...args)
  const find = (css) => driver.findElement(By.css(css))
  const text = async (css) => (await driver.findElements(By.css(css))).length ? (await find(css).getText()).trim() : null
  const click = async (css) => clickOn(driver, await find(css))
  const clickButton = async (label) =>
    clickOn(driver, await driver.findElement(By.xpath(`//button[normalize-space()='${label}']`)))
  const isShown = async (css) => (await driver.findElements(By.css(css))).length > 0 && find(css).isDisplayed()
  const iteration = async () => Number((await text('[data-part=iteration]'))?.match(/Iteration: (\d+)/)?.[1] ?? -1)

  // A range typed into its range editor screen; the screen shown before stays.
  async function setRange(slot, str) {
    const shown = await inPage('return store("app").sideView')
    await clickButton(slot === 0 ? 'OOP Range' : 'IP Range')
    await typeRangeText(driver, slot, str)
    await inPage('store("app").sideView = arguments[0]', shown)
  }

  // Pot, stack and every size typed into the configuration screen (a size
  // not given is emptied); the screen shown before stays.
  async function configure({ startingPot = 100, effectiveStack = 200, ...sizes }) {
    const shown = await inPage('return store("app").sideView')
    await clickButton('Config')
    await typeInto(driver, await find('[data-role=starting-pot]'), String(startingPot))
    await typeInto(driver, await find('[data-role=effective-stack]'), String(effectiveStack))
    const typed = {}
    for (const player of ['oop', 'ip']) {
      await clickButton(`${player.toUpperCase()} Bets`)
      for (const street of ['Flop', 'Turn', 'River']) {
        for (const kind of ['Bet', 'Raise']) {
          const key = `${player}${street}${kind}`
          typed[key] = sizes[key] ?? ''
          await typeInto(driver, await find(`[data-size=${key}]`), typed[key])
        }
      }
    }
    const stored = await inPage(
      'const config = store("config"); return Object.fromEntries(Object.keys(arguments[0]).map((key) => [key, config[key]]))',
      { startingPot: 0, effectiveStack: 0, ...typed },
    )
    assert.deepEqual(stored, { startingPot, effectiveStack, ...typed })
    await inPage('store("app").sideView = arguments[0]', shown)
  }

  const pickerCard = (name) => `[data-part=board-selector] > div:first-child [data-card="${name}"]`
  const boardCards = async () =>
    Promise.all((await driver.findElements(By.css('[data-part=board] [data-card]'))).map((e) => e.getAttribute('data-card')))

  async function buildTree() {
    await click('[data-action=build-tree]')
    await waitForText('[data-part=build-status]', /^Successfully built tree$/, 'the tree to build')
  }

  async function setInput(name, value) {
    await typeInto(driver, await find(`[data-input=${name}]`), String(value))
  }

  const solveSeconds = async () => Number((await text('[data-part=time]')).match(/Time: ([\d.]+)s/)[1])
  // Waits inside the page until the element's text matches `pattern`, and
  // answers it: WebDriver's own polling would slow down the very solve it
  // waits for (each query holds up the page's command replies).
  async function waitForText(css, pattern, what, timeoutMs = 120_000) {
    const seen = await driver.executeAsyncScript(
      `const [css, source, timeoutMs, done] = arguments;
       const pattern = new RegExp(source);
       const started = Date.now();
       const timer = setInterval(() => {
         const text = document.querySelector(css)?.textContent.trim() ?? '';
         if (pattern.test(text) || Date.now() - started > timeoutMs) {
           clearInterval(timer);
           done(text);
         }
       }, 20);`,
      css,
      pattern.source,
      timeoutMs,
    )
    assert.match(seen, pattern, `waiting for ${what}`)
    return seen
  }

  const waitDone = (what) => waitForText('[data-part=run-status]', /^Done$/, what)

  // The exploitability line as a number of percent of the pot.
  const exploitabilityShown = async () => {
    const line = await text('[data-part=exploitability]')
    assert.match(line, /^Exploitability: \d+\.\d\d%$/)
    return Number(line.match(/([\d.]+)%/)[1])
  }

  it('picks a river board by clicking cards, builds it and shows its memory', async () => {
    await setRange(0, FULL_RANGE)
    await setRange(1, FULL_RANGE)
    await configure({ ...RIVER_SIZES, effectiveStack: RIVER_STACK })
    await clickButton('Run Solver')
    assert.equal(await text('[data-part=build-status]'), 'Board must consist of at least three cards')
    assert.equal(await find('[data-action=build-tree]').isEnabled(), false)

    for (const card of ['2h', 'Qs', 'Jh', '8d', '3s']) await click(pickerCard(card))
    assert.deepEqual(await boardCards(), ['Qs', 'Jh', '2h', '8d', '3s'])
    await click(pickerCard('Kc'))
    assert.equal((await boardCards()).length, 5, 'a sixth card is refused')
    assert.deepEqual(await inPage('return [...store("config").board]'), RIVER_BOARD)
    await saveScreenshot(driver, 'run-solver-board.png')

    await buildTree()
    const memory = await text('[data-part=memory]')
    assert.match(memory, /^Memory needed: [\d.]+ [KMG]?B\s+Available: [\d.]+ [KMG]B of [\d.]+ [KMG]B$/)
    assert.equal(await isShown('[data-part=exceeds-memory]'), false)
    assert.equal(await find('[data-action=solve]').isEnabled(), true)
    await saveScreenshot(driver, 'run-solver-built.png')
  })

  it('solves to 0.3 % of the pot and offers the strategy, about as fast as the headless driver', async () => {
    const threads = await inPage('return navigator.hardwareConcurrency || 1')
    const headless = await driverSession(threads)
    const rounds = []
    // Page and driver in turn, so that both meet the same load: a measurement
    // for the notes, not a check.
    async function timeRound() {
      const driverSolve = await headless.solve()
      rounds.push({
        pageSeconds: await solveSeconds(),
        pageIterations: await iteration(),
        driverSeconds: Number(driverSolve.seconds.toFixed(3)),
        driverIterations: driverSolve.iterations,
      })
    }
    try {
      await click('[data-action=solve]')
      await waitDone('the river solve')
      assert.ok((await exploitabilityShown()) <= 0.3)
      assert.equal(await isShown('[data-action=strategy]'), true)
      assert.equal(await inPage('return store("app").stats.solverRuns'), 1)
      await saveScreenshot(driver, 'run-solver-done.png')
      await timeRound()
      while (rounds.length < TIMED_ROUNDS) {
        await buildTree()
        await click('[data-action=solve]')
        await waitDone('a timed river solve')
        await timeRound()
      }
    } finally {
      headless.close()
    }
    writeTimings(threads, rounds)
  })

  // Counting a solve is no part of it: with a folder where the counters
  // belong the count fails, and the solve runs to its end all the same.
  it('solves although the session counter cannot be written, and logs why', async () => {
    const counters = join(session.home.dataDir, 'Varnel/session.json')
    // the solves before this one have written the counters there
    rmSync(counters, { force: true })
    mkdirSync(counters, { recursive: true })
    try {
      await recordConsole(driver)
      await buildTree()
      await click('[data-action=solve]')
      await waitDone('the solve beside a failing counter')
      assert.ok((await exploitabilityShown()) <= 0.3)
      const errors = await driver.executeScript('return window.__errors')
      assert.deepEqual(
        errors.filter((line) => line.startsWith('log_session_data')),
        ['log_session_data failed: Is a directory'],
      )
      await saveScreenshot(driver, 'run-solver-counter-failed.png')
    } finally {
      rmSync(counters, { recursive: true })
    }
  })

  // The 50th count uploads the counters to a service that never answers: the
  // solve runs to its end while the upload still waits. Had the count held up
  // the window, the solve could only have started once the upload failed on
  // the client's time-out, and the page would have logged that failure.
  it('runs the 50th solve like any other while the counters upload waits on a stalled service', async () => {
    const counters = join(session.home.dataDir, 'Varnel/session.json')
    writeFileSync(counters, '{"sessions":{"SolverPlays":49,"TrainerPlays":0}}')
    await recordConsole(driver)
    await buildTree()
    await click('[data-action=solve]')
    await waitDone('the 50th solve')
    assert.ok((await exploitabilityShown()) <= 0.3)
    await until(
      () => session.fakes.requests.some((request) => request.host === endpointHost('kSessionUploadUrl')),
      'the upload to reach its service',
    )
    const errors = await driver.executeScript('return window.__errors')
    assert.deepEqual(
      errors.filter((line) => line.startsWith('log_session_data')),
      [],
      'the upload is still waiting for its answer',
    )
    assert.equal(readFileSync(counters, 'utf8'), '{"sessions":{"SolverPlays":50,"TrainerPlays":0}}')
    await saveScreenshot(driver, 'run-solver-50th-solve.png')
  })

  it('stops a turn solve on Cancel and still finishes it', async () => {
    await click('[data-part=board] [data-card="3s"]')
    assert.deepEqual(await boardCards(), ['Qs', 'Jh', '2h', '8d'])
    await setRange(0, OOP_RANGE)
    await setRange(1, IP_RANGE)
    await configure(TURN_SIZES)
    await buildTree()
    assert.equal(await isShown('[data-part=solve-progress]'), false, 'a build resets the run')
    await setInput('threads', 1)
    await setInput('target', 0.05)
    await click('[data-action=solve]')
    await until(async () => (await iteration()) >= 4, 'a few iterations')
    await click('[data-action=cancel]')
    const status = await waitForText('[data-part=run-status]', /^Stopped at \d+\.\d\d% exploitability$/, 'the cancelled solve to finish')
    const stoppedAt = await iteration()
    assert.ok(stoppedAt >= 4 && stoppedAt < 500, `stopped at ${stoppedAt}`)
    const reached = await exploitabilityShown()
    assert.ok(reached > 0.05, 'cancelled before the target')
    assert.equal(status, `Stopped at ${reached.toFixed(2)}% exploitability`)
    assert.equal(await isShown('[data-action=strategy]'), true)
    await saveScreenshot(driver, 'run-solver-cancelled.png')
  })

  it('refuses to build while a range text has an error, naming the player, and clears the old status', async () => {
    await clickButton('OOP Range')
    const field = '[data-range-slot="0"] [data-role=range-text]'
    await typeInto(driver, await find(field), 'AA,KK,QQ,JJ,TT:50%')
    assert.equal(await text('[data-range-slot="0"] [data-role=range-error]'), 'Failed to parse range: TT:50%')
    await clickButton('Run Solver')
    assert.equal(await text('[data-part=build-status]'), 'OOP Range: its text has an error and is not the range in use')
    assert.equal(await find('[data-action=build-tree]').isEnabled(), false)
    assert.equal(await isShown('[data-part=inputs-changed]'), true)
    for (const stale of ['[data-part=run-status]', '[data-part=memory]', '[data-action=solve]']) {
      assert.equal(await isShown(stale), false, `${stale} no longer describes the inputs`)
    }
    assert.equal(await isShown('[data-action=strategy]'), true, 'the last results stay reachable')
    await saveScreenshot(driver, 'run-solver-refused-range.png')

    // the range in use typed again: the build and its run describe the inputs once more
    await setRange(0, OOP_RANGE)
    assert.equal(await text('[data-part=build-status]'), 'Successfully built tree')
    assert.match(await text('[data-part=run-status]'), /^Stopped at /)
    assert.equal(await isShown('[data-part=inputs-changed]'), false)

    // a valid change of the spot also leaves the build behind
    await clickButton('Config')
    await typeInto(driver, await find('[data-role=starting-pot]'), '150')
    await clickButton('Run Solver')
    assert.equal(await text('[data-part=build-status]'), null)
    assert.equal(await isShown('[data-part=inputs-changed]'), true)
    assert.equal(await find('[data-action=build-tree]').isEnabled(), true)
    await clickButton('Config')
    await typeInto(driver, await find('[data-role=starting-pot]'), '100')
    await clickButton('Run Solver')
  })

  it('keeps the window answering during a solve, then follows "Strategy →"', async () => {
    await buildTree()
    assert.equal(await find('[data-input=target]').isEnabled(), true)
    await setInput('target', 0.1)
    await click('[data-action=solve]')
    await until(async () => (await iteration()) >= 2, 'the first iterations')
    assert.equal(await find('[data-input=target]').isEnabled(), false)
    await saveScreenshot(driver, 'run-solver-mid-solve.png')

    const before = await iteration()
    const started = Date.now()
    await clickButton('Config')
    await waitFor(driver, STORE + 'return store("app").sideView === "tree-config"', 'the Config tab')
    const switchMs = Date.now() - started
    assert.equal(await inPage('return store("app").isSolverRunning'), true, 'the tab switched while the solve ran')
    await clickButton('Run Solver')
    assert.ok((await iteration()) >= before)
    console.log(`tab switch during the solve: ${switchMs} ms`)

    await waitDone('the turn solve')
    assert.ok((await exploitabilityShown()) <= 0.1)
    await saveScreenshot(driver, 'run-solver-turn-done.png')
    await click('[data-action=strategy]')
    assert.equal(await inPage('return store("app").navView'), 'results')
    await waitFor(driver, 'return document.querySelector("[data-strategy-grid]")', "the solved spot's strategy")
    await saveScreenshot(driver, 'run-solver-strategy.png')
    await clickButton('Solve')
  })

  it('refuses to solve a flop that needs more memory than the machine has', async () => {
    await clickButton('Run Solver')
    await click('[data-part=board] [data-card="8d"]')
    await setRange(0, FULL_RANGE)
    await setRange(1, FULL_RANGE)
    await configure({ ...HUGE_FLOP_SIZES, startingPot: 20, effectiveStack: 1000 })
    await buildTree()
    assert.equal(await text('[data-part=exceeds-memory]'), 'Exceeds Available RAM')
    assert.equal(await find('[data-action=solve]').isEnabled(), false)
    await saveScreenshot(driver, 'run-solver-exceeds-ram.png')
  })

  it('prepares the bunching tables with a progress bar and solves with them', async () => {
    await setRange(0, OOP_RANGE)
    await setRange(1, IP_RANGE)
    await configure(TURN_SIZES)
    await inPage('store("app").sideView = "bunching"')
    await click('[data-input=bunching-enabled]')
    const inputs = await driver.findElements(By.css('[data-input=fold-range]'))
    for (const [i, range] of FOLD_RANGES.entries()) await typeInto(driver, inputs[i], range)
    await until(async () => !(await text('[data-fold-slot="3"]')).includes('0.0 combos'), 'the second fold range')
    await click('[data-fold-slot="3"] [data-action=edit-fold-range]')
    await waitFor(driver, 'return document.querySelector("[data-part=fold-range-editor] [data-range-slot=\'3\']")', 'the range editor')
    assert.equal(
      await find('[data-part=fold-range-editor] [data-role=range-text]').getAttribute('value'),
      (await callCommand(driver, { cmd: 'range_to_string', player: 3 })).value,
    )
    const cardCount = (await text('[data-fold-slot="3"] p')).match(/^([\d.]+) combos/)[1]
    await until(
      async () => (await text('[data-part=fold-range-editor] [data-role=combo-count]')) === `${cardCount} combos`,
      `the editor to count the ${cardCount} combinations its card counts`,
    )
    await saveScreenshot(driver, 'bunching-fold-range-editor.png')
    await click('[data-action=close-fold-range-editor]')
    assert.match(await text('[data-fold-slot="2"]'), /\d+\.\d combos \(\d+\.\d%\)/)

    await click('[data-action=run-bunching]')
    await click('[data-action=pause-bunching]')
    await waitFor(driver, 'return document.querySelector("[data-action=resume-bunching]")', 'the pause')
    await saveScreenshot(driver, 'bunching-paused.png')
    await click('[data-action=resume-bunching]')
    await waitForText('[data-part=bunching-status]', /Bunching data ready!/, 'the tables')
    assert.match(await text('[data-part=bunching-status]'), /^Status: Bunching data ready! \(Time: [\d.]+s\)\s*\[Flop: Qs Jh 2h\]$/)
    await saveScreenshot(driver, 'bunching-ready.png')

    await recordSentMessages(driver)
    // A river on that flop: the tables make every step much slower.
    await clickButton('Run Solver')
    await click(pickerCard('8d'))
    await click(pickerCard('3s'))
    await buildTree()
    await setInput('target', 0.3)
    await click('[data-action=solve]')
    await waitDone('the solve with bunching')
    const sent = (await sentMessages(driver)).map((message) => message.cmd)
    assert.ok(sent.includes('game_set_bunching'), `sent: ${sent}`)
    assert.ok(sent.indexOf('game_set_bunching') < sent.indexOf('game_solve_step'))
    await saveScreenshot(driver, 'run-solver-bunching-done.png')
  })
})

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

// tests/artifacts/run-solver-timings.json: each round, the medians and the
// machine's load while they ran.
function writeTimings(threads, rounds) {
  for (const round of rounds) round.ratio = Number((round.pageSeconds / round.driverSeconds).toFixed(2))
  const timings = {
    spot: { board: 'Qs Jh 2h 8d 3s', ranges: 'full', pot: 100, stack: RIVER_STACK, bets: RIVER_BETS, raises: RIVER_RAISES, target: '0.3 %' },
    threads,
    loadAverage: loadavg().map((load) => Number(load.toFixed(2))),
    rounds,
    median: {
      pageSeconds: median(rounds.map((r) => r.pageSeconds)),
      driverSeconds: median(rounds.map((r) => r.driverSeconds)),
      ratio: median(rounds.map((r) => r.ratio)),
    },
  }
  mkdirSync(artifactsDir, { recursive: true })
  writeFileSync(join(artifactsDir, 'run-solver-timings.json'), `${JSON.stringify(timings, null, 2)}\n`)
  console.log(`river solve, page against driver: ${JSON.stringify(timings.median)}`)
}

// The headless driver with the river spot set up. Each `solve` runs the
// page's commands and loop (allocating again empties the solution, so one
// game serves every run) and answers the seconds from set_num_threads to
// game_finalize and the steps taken.
async function driverSession(threads) {
  const child = spawn(join(buildDir, 'src/varnel-cmd'), [], { stdio: ['pipe', 'pipe', 'ignore'] })
  const replies = new Map()
  createInterface({ input: child.stdout }).on('line', (line) => {
    const reply = line.match(/^@reply (callback|error) (\d+) (.*)$/)
    if (reply) replies.get(Number(reply[2]))?.(reply[1], JSON.parse(reply[3]))
  })
  let id = 0
  const call = (cmd, args = {}) =>
    new Promise((resolve, reject) => {
      const ok = ++id
      const error = ++id
      const settle = (kind, value) => (kind === 'callback' ? resolve(value) : reject(new Error(`${cmd}: ${value}`)))
      replies.set(ok, settle)
      replies.set(error, settle)
      child.stdin.write(`${JSON.stringify({ cmd, ...args, callback: ok, error })}\n`)
    })
  const size = (text) => (text ? text.split(', ').map((s) => `${s}%`).join(',') : '')
  const sizeArgs = Object.fromEntries(
    ['Flop', 'Turn', 'River'].flatMap((street) =>
      ['oop', 'ip'].flatMap((player) =>
        ['Bet', 'Raise'].map((kind) => [`${player}${street}${kind}`, size(RIVER_SIZES[`${player}${street}${kind}`])]),
      ),
    ),
  )

  async function solve() {
    const started = performance.now()
    await call('set_num_threads', { numThreads: threads })
    await call('game_allocate_memory', { enableCompression: true })
    let exploitability = await call('game_exploitability')
    let iterations = 0
    let fresh = true
    while (iterations < 500 && exploitability > 0.3) {
      await call('game_solve_step', { currentIteration: iterations })
      iterations++
      fresh = iterations % 2 === 0
      if (fresh) exploitability = await call('game_exploitability')
    }
    if (!fresh) await call('game_exploitability')
    await call('game_finalize')
    return { seconds: (performance.now() - started) / 1000, iterations }
  }

  try {
    await call('range_from_string', { player: 0, str: FULL_RANGE })
    await call('range_from_string', { player: 1, str: FULL_RANGE })
    assert.equal(
      await call('game_init', {
        board: RIVER_BOARD,
        startingPot: 100,
        effectiveStack: RIVER_STACK,
        rakeRate: 0,
        rakeCap: 0,
        donkOption: false,
        oopTurnDonk: '',
        oopRiverDonk: '',
        ...sizeArgs,
        addAllinThreshold: 1.5,
        forceAllinThreshold: 0.2,
        mergingThreshold: 0.1,
        addedLines: '',
        removedLines: '',
        usingIcm: false,
        payoutsIcm: [0],
        stacksIcm: [0],
        oopStackIcm: 0,
        ipStackIcm: 0,
      }),
      null,
    )
  } catch (error) {
    child.stdin.end()
    throw error
  }
  return { solve, close: () => child.stdin.end() }
}
