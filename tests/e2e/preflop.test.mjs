// The preflop pages in the real window. The chart viewer: the small blind's
// open at the start, a switch to tournament 20bb, a range opened and copied,
// a spot no hand reaches.
// The trainer's preflop drill: a hand played with the keyboard to its end,
// the first decision graded against the chart file it comes from.
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { before, describe, it } from 'node:test'
import { buildDir, By, clickOn, recordConsole, saveScreenshot, until, windowForTests } from './harness.mjs'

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

const STORE = `document.getElementById('app').__vue_app__.config.globalProperties.$pinia.state.value.app`
const store = (driver) => driver.executeScript(`return JSON.parse(JSON.stringify(${STORE}))`)

// A chart entry of the files beside the binary, which the page reads.
const chartEntry = (path, hand) =>
  JSON.parse(readFileSync(join(buildDir, 'src/preflop_ranges_viewer', path), 'utf8')).find((e) => e.type === hand)
const round2 = (x) => Math.round(x * 100) / 100

// The hand class of two cards as the table shows them, the higher card
// first: "A\n♠" and "K\n♠" make AKs.
function handClass([first, second]) {
  const [rank1, suit1] = first.split('\n')
  const [rank2, suit2] = second.split('\n')
  if (rank1 === rank2) return rank1 + rank2
  return rank1 + rank2 + (suit1 === suit2 ? 's' : 'o')
}

// A click as the browser fires it, on the visible, enabled element of `css`
// whose text is `text`.
async function clickText(driver, css, text) {
  const clicked = await driver.executeScript(
    `const button = [...document.querySelectorAll(arguments[0])]
       .find((b) => b.offsetParent !== null && b.innerText.trim() === arguments[1] && !b.disabled);
     if (button)
       for (const type of ['mousedown', 'mouseup', 'click'])
         button.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, view: window }));
     return Boolean(button);`,
    css,
    text,
  )
  assert.ok(clicked, `an enabled, visible "${text}"`)
}

const press = (driver, key) =>
  driver.executeScript(
    `document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], bubbles: true, cancelable: true }))`,
    key,
  )

const hasButton = (driver, text) =>
  driver.executeScript(
    `return [...document.querySelectorAll('button')].some((b) => b.offsetParent !== null && b.innerText.trim() === arguments[0])`,
    text,
  )

// The trainer's action buttons, one array of text lines per button.
const actionButtons = (driver) =>
  driver.executeScript(
    `return [...document.querySelectorAll('[data-action-name]')].map((b) => b.innerText.split('\\n').map((l) => l.trim()).filter(Boolean))`,
  )

// The hero's seat and cards, the hand panel's actions and the pot.
const tableView = (driver) =>
  driver.executeScript(`
    const up = document.querySelector('[data-cards="up"]');
    return {
      hero: up.closest('[data-seat]').dataset.seat,
      cards: [...up.children].map((card) => card.innerText.trim()),
      panel: [...document.querySelectorAll('[data-hand-panel] [data-entry]')].map((row) => row.innerText.replace(/\\s+/g, ' ').trim()),
      pot: document.querySelector('[data-pot]').innerText.trim(),
    };`)

// The names of the hero's next choices, or null once the hand is over.
async function nextDecision(driver) {
  const shown = await until(async () => {
    if (await hasButton(driver, 'Start')) return 'end'
    const choosing = await driver.executeScript(`return document.querySelector('[data-actions]')?.dataset.state === 'choosing'`)
    return choosing && (await actionButtons(driver)).length > 0 && 'decision'
  }, 'a decision or the end of the hand')
  return shown === 'end' ? null : (await actionButtons(driver)).map((lines) => lines[0])
}

const rangeNames = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll('[data-preflop-viewer] [data-range]')].map((b) => b.dataset.range)`)

describe('the preflop pages', () => {
  const session = windowForTests()
  let driver
  before(async () => {
    driver = session.driver
    await recordConsole(driver)
  })

  it('shows the names-only grid at start, then a tournament chart with its totals, copies a range and says when no hand reaches a spot', async () => {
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
      () => driver.executeScript(`return [...window.__logs, ...window.__errors].find((line) => /^(Copied All-in|Failed to copy)/.test(line)) ?? null`),
      'the copy line',
    )
    const text = await driver.executeScript('return window.__copied')
    assert.equal(copied, `Copied All-in range (${text.length} chars)`)
    assert.match(text, /^AA,AKs,AQs,/)
    assert.ok(!text.split(',').includes('72o'), text)

    await click(driver, '[data-range="BB vs SB RFI"]')
    await until(async () => (await gridState(driver)).title === 'BB vs SB RFI', 'the big blind chart')
    await saveScreenshot(driver, 'preflop-mtt-20bb-bb-vs-sb.png')
    // The big blind faces a jam: it calls or folds, and no raise is offered.
    const facingJam = await driver.executeScript(`return {
      boxes: document.querySelector('[data-preflop-summary]').innerText.split('\\n').filter((line) => line.includes(':')),
      copies: [...document.querySelectorAll('[data-copy]')].map((button) => button.dataset.copy),
    }`)
    assert.deepEqual(facingJam.boxes.map((line) => line.split(':')[0]), ['Call', 'Fold'])
    assert.deepEqual(facingJam.copies, ['Call', 'Fold'])

    // At 20bb the small blind only jams, so no hand of it faces a 3-bet.
    const unreachedNote = () =>
      driver.executeScript(`return document.querySelector('[data-preflop-unreached]')?.innerText.trim() ?? null`)
    assert.equal(await unreachedNote(), null)
    await click(driver, '[data-range="SB vs BB 3B"]')
    await until(async () => (await gridState(driver)).title === 'SB vs BB 3B', 'the 3-bet chart')
    assert.equal(await unreachedNote(), 'No hands reach this spot')
    assert.equal((await gridState(driver)).bars, 0, 'no hand painted as a fold')
    assert.equal(await driver.executeScript(`return document.querySelector('[data-preflop-summary]')`), null)
    await saveScreenshot(driver, 'preflop-mtt-20bb-unreached.png')
    await click(driver, '[data-range="BB vs SB RFI"]')
    await until(async () => (await gridState(driver)).bars === 169, 'the big blind chart again')
    assert.equal(await unreachedNote(), null)
  })

  // The hero's first choices of a drill hand at cash 6-max 100bb, from the
  // chart the page reads for them: an open raises to 3, a 3-bet to 10, and
  // no chart of that table jams.
  async function firstChoices() {
    const view = await tableView(driver)
    const hand = handClass(view.cards)
    assert.equal(view.pot, 'Pot: 0')
    if (view.panel.length === 0) {
      const entry = chartEntry(`6max/100bb/${view.hero}/RFI.txt`, hand)
      const raise = round2(entry.Raise + entry.Allin)
      return { names: ['Fold', 'Raise 3'], percents: [round2(100 - raise), raise] }
    }
    const [villain, open] = view.panel[0].split(' Raise ')
    assert.equal(open, '3')
    const entry = chartEntry(`6max/100bb/${villain}/${view.hero}/FACINGRFI.txt`, hand)
    const call = round2(entry.Call)
    const raise = round2(entry.Raise + entry.Allin)
    return { names: ['Fold', 'Call', 'Raise 10'], percents: [round2(100 - call - raise), call, raise] }
  }

  // Chooses `index` of the choices `names` with its digit key and answers the
  // buttons' feedback: before the flop each shows its name over its frequency
  // alone, no value, or "N/A" once a choice of the hand was graded bad.
  async function decide(names, index, { hidden = false } = {}) {
    await press(driver, String(index + 1))
    await until(async () => (await hasButton(driver, 'Next')) || (await hasButton(driver, 'Start')), 'the feedback')
    const buttons = await actionButtons(driver)
    assert.deepEqual(buttons.map((lines) => lines[0]), names, 'each button keeps its name')
    const feedback = buttons.map((lines) => lines.slice(1).join(' '))
    for (const text of feedback) assert.match(text, hidden ? /^N\/A$/ : /^\d+(\.\d+)?%$/)
    return feedback
  }

  // The grade of a choice as the trainer gives it, written from its rule.
  const isBad = (f, best) => f < best - 20 && f < 10

  it('plays drill hands to their end, each first choice graded against its chart', async () => {
    await clickText(driver, 'nav button, button', 'Train')
    await until(() => hasButton(driver, 'Start'), 'the trainer')
    await clickText(driver, '[data-setting="Training Spot"] button', 'Preflop')
    // a villain who always raises answers every open of the hero with a 3-bet
    await clickText(driver, '[data-setting=" Villain Always Raise "] button', 'On')
    const before = await store(driver)

    // Hands until one goes past the hero's first choice: the hero raises
    // whenever the chart ever does, else takes the chart's most played choice.
    let hands = 0
    let decisions = 0
    let secondChoices = null
    let firstWasBad = false
    while (!secondChoices) {
      assert.ok(hands < 40, 'within 40 hands the hero holds a hand that raises')
      await clickText(driver, 'button', 'Start')
      await until(() => hasButton(driver, 'Stop'), 'the hand to start')
      hands += 1
      const names = await nextDecision(driver)
      const expected = await firstChoices()
      assert.deepEqual(names, expected.names)
      if (hands === 1) await saveScreenshot(driver, 'preflop-drill-decision.png')
      const raise = names.findIndex((name, i) => name.startsWith('Raise') && expected.percents[i] > 0)
      const best = expected.percents.indexOf(Math.max(...expected.percents))
      const chosen = raise >= 0 ? raise : best
      const feedback = await decide(names, chosen)
      decisions += 1
      assert.deepEqual(feedback, expected.percents.map((p) => `${p}%`))
      firstWasBad = isBad(expected.percents[chosen], expected.percents[best])
      if (hands === 1) await saveScreenshot(driver, 'preflop-drill-feedback.png')
      if (raise < 0) {
        assert.ok(await hasButton(driver, 'Start'), 'a fold or a call ends the hand')
        continue
      }
      await clickText(driver, 'button', 'Next')
      secondChoices = await nextDecision(driver)
    }

    // After the open the villain 3-bet (after a 3-bet it 4-bet); the hero calls.
    const { panel } = await tableView(driver)
    assert.match(panel.join(' / '), /^\S+ Raise 3 \/ \S+ Raise 10( \/ \S+ Raise 25)?$/)
    assert.deepEqual(secondChoices.slice(0, 2), ['Fold', 'Call'])
    await saveScreenshot(driver, 'preflop-drill-second-decision.png')
    const feedback = await decide(secondChoices, secondChoices.indexOf('Call'), { hidden: firstWasBad })
    decisions += 1
    const total = feedback.reduce((sum, text) => sum + Number.parseFloat(text), 0)
    if (!firstWasBad) assert.ok(Math.abs(total - 100) < 0.05, `the choices' frequencies sum to ${total}`)
    await until(() => hasButton(driver, 'Start'), 'the end of the hand after the call')
    const configShown = await driver.executeScript(`return document.querySelector('[data-trainer-config]').offsetParent !== null`)
    assert.ok(configShown, 'the configuration is back after the hand')
    assert.match(await driver.executeScript(`return document.querySelector('[data-pot]').innerText.trim()`), /^Pot: \d+(\.\d+)?$/)
    await saveScreenshot(driver, 'preflop-drill-end.png')

    const after = await store(driver)
    assert.equal(after.stats.trainerGamesPlayed, before.stats.trainerGamesPlayed + hands)
    const graded = ['trainerPerfectPlays', 'trainerGoodPlays', 'trainerOkPlays', 'trainerBadPlays']
    const count = (state) => graded.reduce((sum, key) => sum + state.stats[key], 0)
    assert.equal(count(after) - count(before), decisions)
    assert.deepEqual(after.handHistory, before.handHistory, 'drill hands are not recorded')
  })
})
