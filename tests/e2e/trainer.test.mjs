// The trainer in the real window against the hand service and coach fakes:
// a hand dealt by the native trainer commands, played as the hero with the
// keyboard, each decision graded against the solution that the native side
// holds; the coach, both ranges, Restart, the hand's record in History and
// Advanced Stats, and Start without a connection.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { callCommand, launch, makeHome, saveScreenshot, startFakes, STARTED_UP, until, waitFor } from './harness.mjs'

const STORE = `document.getElementById('app').__vue_app__.config.globalProperties.$pinia.state.value.app`
const store = (driver) => driver.executeScript(`return JSON.parse(JSON.stringify(${STORE}))`)
const setStore = (driver, patch) => driver.executeScript(`Object.assign(${STORE}, arguments[0])`, patch)

// The grade of a choice as the trainer gives it, written from its rule.
function grade(f, best) {
  if (f >= best - 5) return 'perfect'
  if (f >= best - 20) return 'good'
  if (f >= 10) return 'ok'
  return 'bad'
}

// Waits for the native hand loading and the hand service and coach fakes:
// until they are built, Start has no hand to deal.
const PENDING = 'needs load_trainer_hand, get_spot_explanation and the hand-service fake'

describe('the trainer', { skip: PENDING }, () => {
  let fakes, home, app, driver

  before(async () => {
    fakes = await startFakes()
    home = makeHome()
    app = await launch({ home, fakes })
    driver = app.driver
    await waitFor(driver, STARTED_UP, 'the page to start')
  })
  after(async () => {
    await app?.quit()
    await fakes?.stop()
    await home?.remove()
  })

  // This window refuses WebDriver's clicks and keys ("unsupported operation"),
  // so a click and a key press reach the page as the events the browser fires.
  async function click(text) {
    const clicked = await driver.executeScript(
      `const button = [...document.querySelectorAll('button')]
         .find((b) => b.offsetParent !== null && b.innerText.trim() === arguments[0] && !b.disabled);
       if (button)
         for (const type of ['mousedown', 'mouseup', 'click'])
           button.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, view: window }));
       return Boolean(button);`,
      text,
    )
    assert.ok(clicked, `an enabled, visible button "${text}"`)
  }
  const clickCss = (css) =>
    driver.executeScript(
      `const target = document.querySelector(arguments[0]);
       for (const type of ['mousedown', 'mouseup', 'click'])
         target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, view: window }));`,
      css,
    )
  const press = (key) =>
    driver.executeScript(
      `document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], bubbles: true, cancelable: true }))`,
      key,
    )
  const visibleText = () => driver.executeScript('return document.body.innerText')
  const hasButton = (text) =>
    driver.executeScript(
      `return [...document.querySelectorAll('button')].some((b) => b.offsetParent !== null && b.innerText.trim() === arguments[0])`,
      text,
    )
  // The action buttons' texts, one array of lines per button.
  const actionButtons = () =>
    driver.executeScript(
      `return [...document.querySelectorAll('[data-action-name]')].map((b) => b.innerText.split('\\n').map((l) => l.trim()).filter(Boolean))`,
    )
  const native = async (message) => {
    const reply = await callCommand(driver, message)
    assert.ok(reply.ok, `${message.cmd}: ${reply.error}`)
    return reply.value
  }

  // Waits for the hero's next decision, or the end of the hand (null). The
  // node is read from the native side, which does not move by reading.
  async function nextDecision() {
    const shown = await until(async () => {
      if ((await actionButtons()).length) return 'decision'
      // once a hand has started, Start comes back only at its end
      return (await hasButton('Start')) && 'end'
    }, 'a decision or the end of the hand')
    if (shown === 'end') return null
    const [frequencies, names] = await native({ cmd: 'process_node' })
    assert.deepEqual((await actionButtons()).map((lines) => lines[0]), names)
    const percents = frequencies.map((f) => Math.round(f * 10000) / 100)
    return { names, percents, best: Math.max(...percents) }
  }

  // Chooses action `index` with its digit key and checks the feedback.
  async function decide(decision, index, { hidden }) {
    await press(String(index + 1))
    await until(async () => (await hasButton('Next')) || (await hasButton('Start')), 'the feedback')
    const buttons = await actionButtons()
    if (!buttons.length) return
    if (hidden) {
      for (const lines of buttons) assert.deepEqual(lines, ['N/A', 'N/A'])
    } else {
      buttons.forEach((lines, i) => {
        assert.equal(lines[0], `${decision.percents[i]}%`)
        assert.match(lines[1], / EV$/)
      })
    }
  }

  const bestIndex = (decision) => decision.percents.indexOf(decision.best)
  const badIndex = (decision) =>
    decision.percents.findIndex((f, i) => grade(f, decision.best) === 'bad' && !/fold/i.test(decision.names[i]))

  let handsRecorded = 0

  it('deals a hand from the hand service: the flop, the hero\'s cards and the actions', async () => {
    await click('Train')
    await until(async () => /Trainer Config/.test(await visibleText()), 'the trainer configuration')
    await click('Start')
    await until(() => hasButton('Stop'), 'the hand to start')
    const decision = await nextDecision()
    assert.ok(decision, 'the hand reaches a decision of the hero')
    const table = await driver.executeScript(`return {
      board: document.querySelectorAll('[data-board] > span').length,
      pot: document.querySelector('[data-pot]').innerText.trim(),
      panel: document.querySelector('[data-hand-panel]').innerText,
      faceUp: document.querySelectorAll('[data-cards="up"] > span').length,
    }`)
    assert.ok(table.board >= 3, `a board of ${table.board} cards`)
    assert.match(table.pot, /^(SRP|3B|4B) Pot: \d+$/)
    assert.match(table.panel, /Preflop[\s\S]*Flop/)
    assert.equal(table.faceUp, 2, 'only the hero\'s two cards face up')
    const { stats } = await store(driver)
    assert.equal(stats.trainerGamesPlayed, 1)
    await saveScreenshot(driver, 'trainer-table.png')

    // The best choice, graded perfect; the other buttons show their frequencies.
    await decide(decision, bestIndex(decision), { hidden: false })
    assert.equal((await store(driver)).stats.trainerPerfectPlays, 1)
    await saveScreenshot(driver, 'trainer-feedback.png')
  })

  it('asks the coach, which refuses a signed-out user', async () => {
    await click('Explain')
    const said = await until(
      () => driver.executeScript(`return document.querySelector('[data-coach-error], [data-coach-explanation]')?.innerText`),
      'the coach to answer',
    )
    assert.equal(said, 'Not authenticated — please sign in first')
    assert.match(await visibleText(), /AI Coach/)
    await saveScreenshot(driver, 'trainer-coach.png')
    await clickCss('[data-action="close-coach"]')
    assert.doesNotMatch(await visibleText(), /AI Coach/)
  })

  it('shows both ranges, the hero\'s with the strategy', async () => {
    await click('View Ranges')
    const view = await until(
      () =>
        driver.executeScript(`
          const grid = (player) => document.querySelector('[data-range-viewer="' + player + '"]');
          if (!grid('oop') || !grid('ip')) return null;
          const painted = (player) => [...grid(player).querySelectorAll('[data-cell] .flex-1')].filter((bar) => bar.style.height && bar.style.height !== '0%');
          return {
            painted: [painted('oop').length, painted('ip').length],
            gradients: [...document.querySelectorAll('[data-cell] .flex-1')].filter((bar) => (bar.getAttribute('style') ?? '').includes('gradient')).length,
            overall: [...document.querySelectorAll('[data-overall]')].map((box) => box.innerText.split('\\n').pop()),
            categories: document.querySelectorAll('[data-category]').length,
          };`),
      'the range viewer',
    )
    assert.ok(view.painted[0] > 0 && view.painted[1] > 0, 'both ranges drawn')
    assert.ok(view.gradients > 0, 'the hero\'s cells drawn in the strategy\'s colours')
    const tenths = view.overall.map((text) => Math.round(parseFloat(text) * 10))
    assert.equal(tenths.reduce((sum, t) => sum + t, 0), 1000, `overall frequencies ${view.overall} add up to 100 %`)
    assert.ok(view.categories > 0)
    await saveScreenshot(driver, 'trainer-ranges.png')
    await clickCss('[data-action="close-ranges"]')
  })

  it('replays the hand from its start with Restart (the key in upper case)', async () => {
    const before = await actionButtons()
    await press('R')
    const decision = await nextDecision()
    assert.ok(decision)
    const again = await actionButtons()
    assert.deepEqual(again.map((lines) => lines[0]), decision.names)
    assert.ok(again.every((lines) => !lines[0].endsWith('%')), 'no feedback before the decision')
    assert.equal(before.length, again.length)
  })

  it('plays to the end with the keys: after a bad choice the rest show "N/A"', async () => {
    let madeMistake = false
    let hiddenSeen = false
    // A hand may offer no bad choice that keeps it going: then the next one is dealt.
    for (let hand = 0; hand < 4 && !hiddenSeen; hand++) {
      if (hand > 0) {
        await press('Enter')
        await until(() => hasButton('Stop'), 'the next hand to start')
        madeMistake = false
      }
      for (let decision = await nextDecision(); decision; decision = await nextDecision()) {
        const bad = madeMistake ? -1 : badIndex(decision)
        await decide(decision, bad >= 0 ? bad : bestIndex(decision), { hidden: madeMistake })
        if (madeMistake) hiddenSeen = true
        if (bad >= 0) {
          madeMistake = true
          await saveScreenshot(driver, 'trainer-bad-choice.png')
        }
        if (await hasButton('Next')) await press('Enter')
      }
      handsRecorded += 1
    }
    assert.ok(hiddenSeen, 'a decision after a bad one showed N/A')
    const faceUp = await driver.executeScript(`return document.querySelectorAll('[data-cards="up"] > span').length`)
    assert.equal(faceUp, 4, 'the villain\'s cards are shown beside the hero\'s at the end')
    const { stats } = await store(driver)
    assert.ok(stats.trainerBadPlays >= 1)
    await saveScreenshot(driver, 'trainer-hand-end.png')
  })

  it('lists the hands in History with their grades, and counts them in Advanced Stats', async () => {
    const { handHistory } = await store(driver)
    assert.equal(handHistory.length, handsRecorded)
    assert.equal(handHistory[0].madeMistake, true)
    assert.ok(handHistory[0].actions.some((action) => action.actor === 'hero' && action.quality === 'bad'))
    await click('Settings')
    await click('History')
    const badges = await driver.executeScript(`return [...document.querySelectorAll('[data-badge]')].map((b) => b.innerText.trim())`)
    assert.equal(badges.length, handsRecorded)
    for (const badge of badges) assert.ok(['Perfect', 'Good', 'Ok', 'Bad'].includes(badge), badge)
    await clickCss('[data-action="toggle-entry"]')
    const details = await driver.executeScript(`return document.querySelector('[data-entry-details]').innerText`)
    assert.match(details, /Board: /)
    assert.match(details, /Hero/)
    assert.match(details, /Villain/)
    await saveScreenshot(driver, 'trainer-history.png')

    await click('Advanced Stats')
    const text = await visibleText()
    assert.match(text, /By Position/)
    assert.match(text, new RegExp(`${handHistory[0].position}\\s+\\d+ actions`))
    assert.match(text, /By Street/)
    assert.match(text, /By Action Type/)
    await saveScreenshot(driver, 'trainer-advanced-stats.png')
  })

  it('without a connection Start goes to the Offline screen', async () => {
    await driver.executeScript(`Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => false })`)
    await click('Train')
    await press('Enter')
    await until(async () => (await store(driver)).navView === 'offline', 'the Offline screen')
    assert.match(await visibleText(), /Varnel requires internet connection to use trainer/)
    await driver.executeScript(`delete navigator.onLine`)
    await setStore(driver, { navView: 'trainer' })
  })
})
