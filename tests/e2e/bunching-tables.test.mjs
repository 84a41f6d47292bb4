// Bunching tables against the fold ranges and the flop they were made for, in
// the real window: a folded player cleared after the precomputation makes the
// tables out of date on both screens and the game refuses them; prepared
// again, they solve exactly as tables made afresh for the one folded player.
// Only a solve with the bunching effect on needs the tables' flop, and no ICM
// spot takes them.
import assert from 'node:assert/strict'
import { before, describe, it } from 'node:test'
import {
  By,
  callCommand,
  clickOn,
  saveScreenshot,
  typeInto,
  typeRangeText,
  until,
  windowForTests,
} from './harness.mjs'

const STORE = `const store = (id) => document.getElementById('app').__vue_app__.config.globalProperties.$pinia._s.get(id);`
const OOP_RANGE = 'AA,QQ,JJ,AKs,KTs,54s'
const IP_RANGE = 'KK,TT,AQs,AJs,KQs,T9s'
// Few hands each, so that the tables take seconds on one thread.
const FOLD_RANGES = ['TT+,AKs', '99-66,KQs']
const RIVER = ['Qs', 'Jh', '2h', '8d', '3s']
const OTHER_RIVER = ['Ks', 'Jh', '2h', '8d', '3s']
const STALE_STATUS = 'Status: Out of date: the fold ranges changed since this data was prepared. Run Precomputation again.[Flop: Qs Jh 2h]'
const TURN_OFF = 'run the precomputation again, or turn the bunching effect off.'
const BUNCHING_WITH_ICM =
  'The bunching effect pays chips and cannot value an ICM spot: turn the bunching effect off, or solve the spot without ICM.'

describe('bunching tables that no longer match the fold ranges or the flop', () => {
  const session = windowForTests({ scriptTimeoutMs: 180_000 })
  let driver
  before(() => ({ driver } = session))

  const inPage = (script, ...args) => driver.executeScript(STORE + script, ...args)
  const find = (css) => driver.findElement(By.css(css))
  const text = async (css) => ((await driver.findElements(By.css(css))).length ? (await find(css).getText()).trim() : null)
  const click = async (css) => clickOn(driver, await find(css))
  async function clickButton(label) {
    const buttons = await driver.findElements(By.xpath(`//button[normalize-space()='${label}']`))
    for (const button of buttons) if (await button.isDisplayed()) return clickOn(driver, button)
    throw new Error(`no button "${label}" shown`)
  }
  const isEnabled = async (css) => find(css).isEnabled()

  // The bunching screen has no tab: the page shows it when asked.
  const showBunching = () => inPage('store("app").sideView = "bunching"')

  // Waits inside the page, so that polling does not hold up the commands.
  async function waitForText(css, pattern, what) {
    const seen = await driver.executeAsyncScript(
      `const [css, source, done] = arguments;
       const pattern = new RegExp(source);
       const timer = setInterval(() => {
         const text = document.querySelector(css)?.textContent.trim().replace(/\\s+/g, ' ') ?? '';
         if (pattern.test(text)) { clearInterval(timer); done(text); }
       }, 20);`,
      css,
      pattern.source,
    )
    assert.match(seen, pattern, `waiting for ${what}`)
    return seen
  }

  async function pickBoard(cards) {
    for (const card of await driver.findElements(By.css('[data-part=board] [data-card]'))) await clickOn(driver, card)
    for (const card of cards) await click(`[data-part=board-selector] > div:first-child [data-card="${card}"]`)
  }

  async function buildTree() {
    await clickButton('Run Solver')
    await click('[data-action=build-tree]')
    await waitForText('[data-part=build-status]', /^Successfully built tree$/, 'the tree to build')
  }

  async function prepareTables() {
    await showBunching()
    await click('[data-action=run-bunching]')
    await waitForText('[data-part=bunching-status]', /Bunching data ready!/, 'the tables')
  }

  // A solve on one thread, so that every sum adds up in one order; answers
  // the solved root's results as the game gives them to the page.
  async function solveOnOneThread() {
    await buildTree()
    await typeInto(driver, await find('[data-input=threads]'), '1')
    await click('[data-action=solve]')
    await waitForText('[data-part=run-status]', /^Done$/, 'the solve')
    const results = await callCommand(driver, { cmd: 'game_get_results' })
    assert.equal(results.ok, true)
    return { iteration: await text('[data-part=iteration]'), results: results.value }
  }

  it('prepares tables for two folded players, then calls them out of date when one is cleared', async () => {
    await clickButton('Solve')
    await clickButton('OOP Range')
    await typeRangeText(driver, 0, OOP_RANGE)
    await clickButton('IP Range')
    await typeRangeText(driver, 1, IP_RANGE)
    await clickButton('Config')
    await clickButton('OOP Bets')
    await typeInto(driver, await find('[data-size=oopRiverBet]'), '50')
    await clickButton('IP Bets')
    await typeInto(driver, await find('[data-size=ipRiverBet]'), '50')
    await clickButton('Run Solver')
    await pickBoard(RIVER)

    await showBunching()
    await click('[data-input=bunching-enabled]')
    const inputs = await driver.findElements(By.css('[data-input=fold-range]'))
    for (const [i, range] of FOLD_RANGES.entries()) await typeInto(driver, inputs[i], range)
    await until(async () => !(await text('[data-fold-slot="3"]')).includes('0.0 combos'), 'the second fold range')
    await typeInto(driver, await find('[data-part=bunching-run] input[type=number]'), '1')
    await prepareTables()
    await saveScreenshot(driver, 'bunching-two-folded-ready.png')

    await clickOn(driver, await find('[data-fold-slot="3"]').findElement(By.xpath(".//button[normalize-space()='Clear']")))
    await waitForText('[data-part=bunching-status]', /^Status: Out of date/, 'the tables to go out of date')
    assert.equal(await text('[data-part=bunching-status]'), STALE_STATUS)
    assert.match(await text('[data-part=bunching-run]'), /RAM usage: 60MB/)
    assert.equal(await isEnabled('[data-action=run-bunching]'), true)
    await saveScreenshot(driver, 'bunching-stale.png')
  })

  it('refuses to solve with the old tables on the run-solver screen and in the game', async () => {
    await buildTree()
    assert.equal(
      await text('[data-part=bunching-mismatch]'),
      `The fold ranges changed since the bunching data was prepared: ${TURN_OFF}`,
    )
    assert.equal(await isEnabled('[data-action=solve]'), false)
    await saveScreenshot(driver, 'run-solver-bunching-stale.png')
    // the game refuses them too, whatever the page shows
    assert.deepEqual(await callCommand(driver, { cmd: 'game_set_bunching' }), { ok: true, value: 'Fold ranges do not match' })
  })

  it('needs the flop of the tables only with the bunching effect on, and then says so', async () => {
    await showBunching()
    await click('[data-input=bunching-enabled]')
    await clickButton('Run Solver')
    await pickBoard(OTHER_RIVER)
    await buildTree()
    assert.equal(await text('[data-part=bunching-mismatch]'), null)
    assert.equal(await isEnabled('[data-action=solve]'), true, 'the tables play no part')
    await saveScreenshot(driver, 'run-solver-bunching-off-other-flop.png')

    await showBunching()
    await click('[data-input=bunching-enabled]')
    await buildTree()
    assert.equal(await text('[data-part=bunching-mismatch]'), `The bunching data is for the flop Qs Jh 2h: ${TURN_OFF}`)
    assert.equal(await isEnabled('[data-action=solve]'), false)
    await saveScreenshot(driver, 'run-solver-bunching-other-flop.png')
  })

  it('prepared again for the one folded player left, solves as tables made afresh for them', async () => {
    await clickButton('Run Solver')
    await pickBoard(RIVER)
    await prepareTables()
    assert.match(await text('[data-part=bunching-status]'), /^Status: Bunching data ready! \(Time: [\d.]+s\)\[Flop: Qs Jh 2h\]$/)
    const preparedAgain = await solveOnOneThread()
    await saveScreenshot(driver, 'run-solver-bunching-prepared-again.png')

    await showBunching()
    await click('[data-action=clear-bunching]')
    await waitForText('[data-part=bunching-status]', /^Status: No bunching data$/, 'the tables to go')
    await prepareTables()
    const fresh = await solveOnOneThread()
    assert.equal(preparedAgain.iteration, fresh.iteration)
    assert.deepEqual(preparedAgain.results, fresh.results)
  })

  it('refuses the tables for an ICM spot, whose payoffs they would turn into chips', async () => {
    await clickButton('Config')
    await clickButton('ICM')
    await typeInto(driver, await find('[data-role=oop-stack-icm]'), '1000')
    await typeInto(driver, await find('[data-role=ip-stack-icm]'), '1200')
    await typeInto(driver, await find('[data-role=payouts]'), '50, 30, 20')
    await typeInto(driver, await find('[data-role=stacks]'), '800')
    await buildTree()
    assert.equal(await text('[data-part=bunching-mismatch]'), BUNCHING_WITH_ICM)
    assert.equal(await isEnabled('[data-action=solve]'), false)
    await saveScreenshot(driver, 'run-solver-bunching-icm.png')
    assert.deepEqual(await callCommand(driver, { cmd: 'game_set_bunching' }), {
      ok: true,
      value: 'The bunching effect cannot be used with ICM: its payoffs are in chips, not tournament equity',
    })

    await showBunching()
    await click('[data-input=bunching-enabled]')
    await buildTree()
    assert.equal(await text('[data-part=bunching-mismatch]'), null)
    assert.equal(await isEnabled('[data-action=solve]'), true, 'ICM without the tables')
  })
})
