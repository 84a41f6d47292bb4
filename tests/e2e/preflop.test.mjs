// The preflop chart viewer in the real window: the small blind's open at the
// start, a switch to tournament 20bb, a range opened and copied.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { By, clickOn, launch, makeHome, saveScreenshot, startFakes, STARTED_UP, until, waitFor } from './harness.mjs'

const visibleButton = (driver, selector) =>
  until(async () => {
    for (const element of await driver.findElements(By.css(selector))) {
      if (await element.isDisplayed()) return element
    }
    return null
  }, selector)

const click = async (driver, selector) => clickOn(driver, await visibleButton(driver, selector))

const gridState = (driver) =>
  driver.executeScript(`
    const cells = [...document.querySelectorAll('[data-preflop-viewer] [data-hand]')];
    return { hands: cells.map((c) => c.dataset.hand), bars: cells.filter((c) => c.children.length > 1).length,
             title: document.querySelector('[data-preflop-title]').innerText.trim() };`)

const rangeNames = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll('[data-preflop-viewer] [data-range]')].map((b) => b.dataset.range)`)

describe('the preflop chart viewer', () => {
  let fakes, home, app, driver

  before(async () => {
    fakes = await startFakes()
    home = makeHome()
    app = await launch({ home, fakes })
    driver = app.driver
    await waitFor(driver, STARTED_UP, 'the page to start')
    await driver.executeScript(`
      window.__logs = [];
      for (const level of ['log', 'error']) {
        const print = console[level];
        console[level] = (...args) => { window.__logs.push(args.map(String).join(' ')); print(...args); };
      }`)
  })
  after(async () => {
    await app?.quit()
    await fakes?.stop()
    await home?.remove()
  })

  it('shows the names-only grid at start, then a tournament chart with its totals, and copies a range', async () => {
    await driver.executeScript(`
      [...document.querySelectorAll('nav button, button')].find((b) => b.innerText.trim() === 'Preflop').click()`)
    const start = await until(async () => {
      const state = await gridState(driver)
      return state.hands.length === 169 ? state : null
    }, 'the grid')
    assert.equal(start.hands[0], 'AA')
    assert.equal(start.hands[1], 'AKs')
    assert.equal(start.hands[13], 'AKo')
    assert.equal(start.bars, 0, 'names only before a range is chosen')
    assert.equal(start.title, '6max 100bb')

    await click(driver, '[data-preflop-viewer] [data-choice="MTT"]')
    await until(async () => (await gridState(driver)).title === '6max_mtt 20bb', 'the tournament charts')
    await click(driver, '[data-preflop-viewer] [data-choice="SB"]')
    await click(driver, '[data-preflop-viewer] [data-choice="BB"]')
    const names = await rangeNames(driver)
    assert.deepEqual(names, ['SB RFI', 'BB vs SB RFI', 'SB vs BB 3B'])
    assert.ok(!names.some((name) => name.includes('5B Jam')))

    await click(driver, '[data-range="SB RFI"]')
    await until(async () => (await gridState(driver)).title === 'SB RFI', 'the SB RFI chart')
    const shown = await gridState(driver)
    assert.equal(shown.bars, 169)
    const summary = await driver.executeScript(`return document.querySelector('[data-preflop-summary]').innerText`)
    assert.match(summary, /All-in: \d+\.\d%/)
    assert.match(summary, /Fold: \d+\.\d%/)
    const aces = await driver.executeScript(`return document.querySelector('[data-preflop-viewer] [data-hand="AA"]').title`)
    assert.match(aces, /All-in: 100\.0%/)
    const stats = await driver.executeScript(`return JSON.parse(localStorage.getItem('varnelStats')).preflopRangesAnalyzed`)
    assert.equal(stats, 1)
    await saveScreenshot(driver, 'preflop-mtt-20bb-sb-rfi.png')

    // A click dispatched by script carries no user gesture, and the web view
    // refuses clipboard writes without one: the page's write is recorded instead.
    await driver.executeScript(`
      window.__copied = null;
      navigator.clipboard.writeText = async (text) => { window.__copied = text; };`)
    await click(driver, '[data-copy="All-in"]')
    const copied = await until(
      () => driver.executeScript(`return window.__logs.find((line) => /^(Copied All-in|Failed to copy)/.test(line)) ?? null`),
      'the copy line',
    )
    const text = await driver.executeScript('return window.__copied')
    assert.equal(copied, `Copied All-in range (${text.length} chars)`)
    assert.match(text, /^AA,AKs,AQs,/)
    assert.ok(!text.split(',').includes('72o'), text)

    await click(driver, '[data-range="BB vs SB RFI"]')
    await until(async () => (await gridState(driver)).title === 'BB vs SB RFI', 'the big blind chart')
    await saveScreenshot(driver, 'preflop-mtt-20bb-bb-vs-sb.png')
  })
})
