// The results screen in the real window: a turn spot built and solved on the
// run-solver screen, then walked as a user would (actions, a dealt river card,
// the end of a line), with the numbers shown compared against the headless
// driver's answers after it replayed the page's own set-up commands.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { loadavg } from 'node:os'
import { createInterface } from 'node:readline'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import {
  artifactsDir,
  buildDir,
  By,
  callCommand,
  clickOn,
  endpointHost,
  recordSentMessages,
  saveScreenshot,
  sentMessages,
  typeInto,
  typeRangeText,
  until,
  waitFor,
  windowForTests,
} from './harness.mjs'

const card = (text) => '23456789TJQKA'.indexOf(text[0]) * 4 + 'cdhs'.indexOf(text[1])
const BOARD = ['Qs', 'Jh', '2h', '8d']
const POT = 100
const RANGES = ['AA-99,AKs-ATs,KQs,AKo-AJo,KQo', 'QQ-22,AQs-A2s,KQs-K9s,QJs,JTs,T9s,AQo-ATo,KQo']
// A bet of the whole stack is the all-in.
const SIZES = { oopTurnBet: '50, 200', ipTurnBet: '50', oopRiverBet: '75', ipRiverBet: '75' }
const CHECK = 0
const BET = 1
const FOLD = 0
const CALL = 1
const RIVER = card('7c')

const STORE = `const store = (id) => document.getElementById('app').__vue_app__.config.globalProperties.$pinia._s.get(id);`

// The headless driver after the page's set-up commands (the solve is the same
// for any thread count): the replies to `queries`.
let setUp = []
async function askDriver(queries) {
  const child = spawn(join(buildDir, 'src/varnel-cmd'), [], { stdio: ['pipe', 'pipe', 'inherit'] })
  const replies = new Map()
  const lines = createInterface({ input: child.stdout })
  lines.on('line', (line) => {
    const match = line.match(/^@reply (callback|error) (\d+) (.*)$/)
    if (match) replies.set(Number(match[2]), { ok: match[1] === 'callback', value: JSON.parse(match[3]) })
  })
  const messages = [...setUp, ...queries]
  messages.forEach((message, i) => child.stdin.write(`${JSON.stringify({ ...message, callback: 2 * i + 1, error: 2 * i + 2 })}\n`))
  child.stdin.end()
  await new Promise((done) => child.once('exit', done))
  return queries.map((_, q) => {
    const i = setUp.length + q
    const reply = replies.get(2 * i + 1) ?? replies.get(2 * i + 2)
    assert.ok(reply?.ok, `driver: ${JSON.stringify(queries[q])} answered ${JSON.stringify(reply)}`)
    return reply.value
  })
}

async function driverResults(history) {
  const [, results] = await askDriver([{ cmd: 'game_apply_history', history }, { cmd: 'game_get_results' }])
  return results
}

// Normalizer-weighted mean of per-hand values of a player.
function weightedMean(values, normalizer) {
  let sum = 0
  let total = 0
  values.forEach((value, h) => {
    sum += value * normalizer[h]
    total += normalizer[h]
  })
  return sum / total
}

const percent = (value) => `${(value * 100).toFixed(1)}%`

const FULL_RANGE = '22+,A2+,K2+,Q2+,J2+,T2+,92+,82+,72+,62+,52+,42+,32'
const FLOP_SIZES = Object.fromEntries(
  ['Flop', 'Turn', 'River'].flatMap((street) => ['oop', 'ip'].map((player) => [`${player}${street}Bet`, '50'])),
)

// The moves timed, with their median and fastest per spot and the machine's
// load while they ran (the machine may be shared).
function movesReport(moves) {
  const spots = [...new Set(moves.map((move) => move.spot))]
  const summary = Object.fromEntries(
    spots.map((spot) => {
      const ms = moves.filter((move) => move.spot === spot).map((move) => move.ms).sort((a, b) => a - b)
      return [spot, { medianMs: ms[Math.floor(ms.length / 2)], minMs: ms[0], maxMs: ms.at(-1) }]
    }),
  )
  return { loadAverage: loadavg().map((load) => Number(load.toFixed(2))), summary, moves }
}

describe('the results screen', () => {
  const session = windowForTests()
  let driver
  const timings = []
  // The page's error reports at the telemetry fake; those sent before the
  // results screen opened belong to other screens.
  const pageErrors = () =>
    session.fakes.requests
      .filter((r) => r.host === endpointHost('kTelemetryUrl') && r.target.includes('event_type=ERROR'))
      .map((r) => r.target)
  let errorsBeforeResults = 0
  // The solved spot the moves timed belong to.
  let timedSpot = 'turn, small ranges'

  const inPage = (script, ...args) => driver.executeScript(STORE + script, ...args)
  const find = (css) => driver.findElement(By.css(css))
  const clickButton = async (label) =>
    clickOn(driver, await driver.findElement(By.xpath(`//button[normalize-space()='${label}']`)))

  const text = (selector) => driver.executeScript(`return document.querySelector(${JSON.stringify(selector)})?.textContent.trim() ?? null`)
  const texts = (selector) =>
    driver.executeScript(`return [...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.textContent.trim())`)
  const untilShown = (script, what) => waitFor(driver, `return ${script}`, what)
  const click = async (css) => clickOn(driver, await find(css))
  // WebDriver's own pointer is refused by the web view's automation session,
  // so a hover is played through the page's events.
  const hover = (selector, x = 0.5, y = 0.5) =>
    driver.executeScript(
      `const [selector, x, y] = arguments;
       const target = document.querySelector(selector);
       const box = target.getBoundingClientRect();
       const at = { bubbles: true, clientX: box.left + box.width * x, clientY: box.top + box.height * y };
       for (const type of ['mouseover', 'mouseenter', 'mousemove']) target.dispatchEvent(new MouseEvent(type, at));`,
      selector,
      x,
      y,
    )
  const current = (index) => untilShown(`document.querySelector('[data-spot-index="${index}"]')?.dataset.current === 'true'`, `spot ${index} to be current`)

  // Clicks like a user and measures until the new spot is drawn: the viewer
  // takes the update, the next frame starts (it paints the update) and the one
  // after it starts (that frame is done).
  async function clickAndTime(selector, what) {
    const ms = await driver.executeAsyncScript(
      `const [selector, done] = arguments;
       const viewer = document.querySelector('[data-result-viewer]');
       const start = performance.now();
       const taken = new MutationObserver(() => {
         taken.disconnect();
         requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - start)));
       });
       taken.observe(viewer, { attributes: true, attributeFilter: ['data-updates'] });
       document.querySelector(selector).click();`,
      selector,
    )
    timings.push({ spot: timedSpot, what, ms: Math.round(ms) })
  }
  const chooseAction = (spot, action, what) =>
    clickAndTime(`[data-spot-index="${spot}"] [data-action-index="${action}"]`, what)


  // The spot's pot and stack, and only the given bet and raise sizes.
  async function useSizes(sizes) {
    await inPage(
      `const config = store('config');
       for (const key of Object.keys(config.$state)) if (/(Bet|Raise)$/.test(key)) config[key] = '';
       Object.assign(config, arguments[0]);`,
      { startingPot: POT, effectiveStack: 200, ...sizes },
    )
  }

  // What a user does on the solver screens: both ranges typed, the sizes as
  // the configuration screen leaves them, the board clicked, build and solve.
  async function solveOnRunSolverScreen() {
    for (const [slot, range] of RANGES.entries()) {
      await clickButton(slot === 0 ? 'OOP Range' : 'IP Range')
      await typeRangeText(driver, slot, range)
    }
    await useSizes(SIZES)
    await clickButton('Run Solver')
    for (const name of BOARD) await click(`[data-part=board-selector] > div:first-child [data-card="${name}"]`)
    await click('[data-action=build-tree]')
    await until(async () => (await text('[data-part=build-status]')) === 'Successfully built tree', 'the build', 30_000)
    await typeInto(driver, await find('[data-input=target]'), '0.5')
    await click('[data-action=solve]')
    await until(async () => (await text('[data-part=run-status]')) === 'Done', 'the solve', 120_000)
  }

  before(async () => {
    driver = session.driver
    await recordSentMessages(driver)
    await solveOnRunSolverScreen()
    // The solver's commands up to the end of the solve (the results screen's
    // own queries start as soon as it is done).
    const sent = await sentMessages(driver)
    setUp = sent
      .slice(0, sent.findIndex((message) => message.cmd === 'game_finalize') + 1)
      .filter((message) => /^(range_|game_|set_num_threads$)/.test(message.cmd))
      .map(({ callback, error, ...message }) => message)
    errorsBeforeResults = pageErrors().length
    await click('[data-action=strategy]')
  })
  after(async () => {
    if (timings.length) writeFileSync(join(artifactsDir, 'results-timings.json'), `${JSON.stringify(movesReport(timings), null, 2)}\n`)
  })

  it('starts the row at the root (TURN) and OOP, with OOP’s overall strategy', async () => {
    await current(1)
    assert.deepEqual(await texts('[data-spot-index] > div:first-child'), ['TURN', 'OOP'])
    const results = await driverResults([])
    const hands = results.weights[0].length
    const expected = [0, 1, 2].map((a) =>
      percent(weightedMean(results.strategy.slice(a * hands, (a + 1) * hands), results.normalizer[0])),
    )
    assert.deepEqual(await texts('[data-action-box] [data-frequency]'), expected)
    assert.deepEqual(await texts('[data-action-box] > span:first-child'), ['Check', 'Bet 50', 'All-in 200'])
    const rowActions = await texts('[data-spot-index="1"] [data-action-index]')
    assert.deepEqual(rowActions.map((name) => name.replace(/\s+/g, ' ')), ['Check', 'Bet 50', 'All-in 200'], 'one spelling on the row too')
  })

  it('shows a hovered cell’s combinations with their strategy', async () => {
    await hover('[data-layout="strategy"] [data-cell="AA"]')
    await untilShown(`document.querySelectorAll('[data-tile="filled"]').length === 6`, 'the six AA tiles')
    const [privateCards, , results] = await askDriver([
      { cmd: 'game_private_cards' },
      { cmd: 'game_apply_history', history: [] },
      { cmd: 'game_get_results' },
    ])
    const asAh = privateCards[0].indexOf(card('Ah') | (card('As') << 8))
    const hands = privateCards[0].length
    const tile = await driver.executeScript(
      `return [...document.querySelectorAll('[data-tile="filled"]')].find((t) => t.textContent.includes('A♠A♥')).textContent`,
    )
    assert.ok(tile.includes(percent(results.strategy[asAh])), `${tile} shows AsAh checking ${results.strategy[asAh]}`)
    assert.ok(tile.includes(percent(results.strategy[2 * hands + asAh])))
    await saveScreenshot(driver, 'results-strategy.png')
  })

  it('opens the river card after check, check: board cards dead, per-card reports for OOP', async () => {
    await chooseAction(1, CHECK, 'OOP check -> IP')
    await chooseAction(2, CHECK, 'IP check -> river card and OOP')
    await current(4)
    assert.equal(await driver.executeScript(`return document.querySelector('[data-spot-index="3"]').dataset.spotType`), 'chance')
    await untilShown(`document.querySelector('[data-layout="chance"] [data-chance-modal]') !== null`, 'the chance view')
    const disabled = await driver.executeScript(
      `return [...document.querySelectorAll('[data-chance-modal] button:disabled')].map((b) => Number(b.dataset.card)).sort((a, b) => a - b)`,
    )
    assert.deepEqual(disabled, BOARD.map(card).sort((a, b) => a - b))
    const [, labels, , reports] = await askDriver([
      { cmd: 'game_apply_history', history: [CHECK, CHECK] },
      { cmd: 'game_actions_after', append: [-1] },
      { cmd: 'game_apply_history', history: [CHECK, CHECK] },
      { cmd: 'game_get_chance_reports', append: [-1], numActions: 2 },
    ])
    assert.deepEqual(labels, ['Check:0', 'Bet:75'])
    // the table lists the cards highest first: the ace of spades, OOP's equity after it
    assert.equal(await text('[data-table-row]:first-child > [data-column="hand"]'), 'A♠')
    assert.equal(
      await text('[data-table-row]:first-child > [data-column="equity"]'),
      `${(reports.equity[0][card('As')] * 100).toFixed(1)}`,
    )
    await saveScreenshot(driver, 'results-chance.png')
    // the switch leaves the cards for the other views and comes back to them
    for (const layout of ['strategy', 'ranges', 'chance']) {
      await click('[data-switch="mode"]')
      await untilShown(`document.querySelector('[data-layout="${layout}"]') !== null`, `the ${layout} view`)
    }
  })

  it('deals a river card from the chance view and shows the spot after it', async () => {
    await clickAndTime(`[data-chance-modal] button[data-card="${RIVER}"]`, 'deal the river card')
    await untilShown(`document.querySelector('[data-layout="strategy"]') !== null`, 'the strategy view again')
    assert.equal(await driver.executeScript(`return document.querySelector('[data-spot-index="3"] [data-face-down]')`), null)
    const [privateCards, , results] = await askDriver([
      { cmd: 'game_private_cards' },
      { cmd: 'game_apply_history', history: [CHECK, CHECK, RIVER] },
      { cmd: 'game_get_results' },
    ])
    const hands = results.weights[0].length
    const expected = [0, 1].map((a) =>
      percent(weightedMean(results.strategy.slice(a * hands, (a + 1) * hands), results.normalizer[0])),
    )
    assert.deepEqual(await texts('[data-action-box] [data-frequency]'), expected)
    // the table's first row: OOP's strongest hand, with its EV
    assert.equal(await text('[data-table-row]:first-child > [data-column="hand"]'), 'A♠A♥')
    const ev = await text('[data-table-row]:first-child > [data-column="ev"]')
    const h = privateCards[0].indexOf(card('Ah') | (card('As') << 8))
    const magnitude = Math.abs(results.ev[0][h])
    assert.equal(ev, results.ev[0][h].toFixed(magnitude < 10 ? 3 : magnitude < 100 ? 2 : 1))
  })

  it('shows both ranges side by side with the summary and the range chart', async () => {
    await click('[data-switch="mode"]')
    await untilShown(`document.querySelector('[data-layout="ranges"] canvas') !== null`, 'the ranges view')
    const results = await driverResults([CHECK, CHECK, RIVER])
    const equity = await texts('[data-compare-row="Equity"] > div:nth-child(2) > span')
    assert.deepEqual(equity, [0, 1].map((p) => percent(weightedMean(results.equity[p], results.normalizer[p]))))
    await hover('[data-range-graph] canvas', 0.3, 0.5)
    await saveScreenshot(driver, 'results-ranges.png')
    await click('[data-switch="mode"]')
    await untilShown(`document.querySelector('[data-layout="strategy"]') !== null`, 'the strategy view')
  })

  it('ends a line: IP folding leaves OOP all the equity; a call shows OOP’s equity at showdown', async () => {
    await chooseAction(4, BET, 'OOP bet -> IP')
    await chooseAction(5, FOLD, 'IP fold -> end')
    assert.equal(await text('[data-spot-index="6"] > div:first-child'), 'Done')
    assert.equal(await text('[data-spot-index="6"] [data-equity-oop]'), 'OOP eq 100.0%')
    await chooseAction(5, CALL, 'IP call -> end')
    const results = await driverResults([CHECK, CHECK, RIVER, BET, CALL])
    assert.equal(
      await text('[data-spot-index="6"] [data-equity-oop]'),
      `OOP eq ${percent(weightedMean(results.equity[0], results.normalizer[0]))}`,
    )
    await saveScreenshot(driver, 'results-end-of-line.png')
    console.log('moves (click -> drawn):', JSON.stringify(timings))
  })

  it('draws in the dark theme', async () => {
    await driver.executeScript(
      `document.getElementById('app').__vue_app__.config.globalProperties.$pinia._s.get('app').setColoration('dark')`,
    )
    await clickAndTime('[data-spot-index="4"]', 'back to OOP on the river')
    await hover('[data-layout="strategy"] [data-cell="AA"]')
    await saveScreenshot(driver, 'results-dark.png')
  })

  // A user's flop: both ranges full, one bet size on each street. A few
  // steps do, since the cost of a move does not depend on how far the solve
  // went; the timings are for the notes, not a check.
  it('moves along a flop solved with full ranges', async () => {
    await clickButton('Solve')
    for (const slot of [0, 1]) {
      await clickButton(slot === 0 ? 'OOP Range' : 'IP Range')
      await typeInto(driver, await find(`[data-range-slot="${slot}"] [data-role=range-text]`), FULL_RANGE)
      await until(async () => (await callCommand(driver, { cmd: 'range_to_string', player: slot })).value === FULL_RANGE, `range ${slot}`)
    }
    await useSizes(FLOP_SIZES)
    await clickButton('Run Solver')
    await click('[data-part=board] [data-card="8d"]')
    await click('[data-action=build-tree]')
    await until(async () => (await text('[data-part=build-status]')) === 'Successfully built tree', 'the flop build', 60_000)
    await typeInto(driver, await find('[data-input=target]'), '25')
    await click('[data-action=solve]')
    await until(async () => (await text('[data-part=run-status]')) === 'Done', 'the flop solve', 300_000)
    timedSpot = 'flop, full ranges'
    await click('[data-action=strategy]')
    await current(1)
    await chooseAction(1, CHECK, 'OOP check -> IP')
    await chooseAction(2, CHECK, 'IP check -> turn card and OOP')
    await untilShown(`document.querySelector('[data-layout="chance"] [data-chance-modal]') !== null`, 'the turn cards')
    await clickAndTime(`[data-chance-modal] button[data-card="${card('7c')}"]`, 'deal the turn card')
    await chooseAction(4, BET, 'OOP bet -> IP')
    await chooseAction(5, CALL, 'IP call -> river card and OOP')
    await clickAndTime('[data-spot-index="1"]', 'back to OOP on the flop')
    await chooseAction(1, BET, 'OOP bet -> IP')
    await chooseAction(2, FOLD, 'IP fold -> end')
    console.log('flop moves (click -> drawn):', JSON.stringify(timings.filter((t) => t.spot === timedSpot)))
  })

  it('reported no page error on the way', () => {
    assert.deepEqual(pageErrors().slice(errorsBeforeResults), [])
  })
})
