// The trainer in the real window against the hand service, identity provider
// and coach fakes: a hand dealt by the native trainer commands, played as the
// hero with the keyboard, each decision graded against the solution that the
// native side holds; the coach signed out and signed in, both ranges, Restart,
// the hand's record in History and Advanced Stats, and Start without a
// connection.
import assert from 'node:assert/strict'
import { before, describe, it } from 'node:test'
import {
  recordOpenedLinks,
  callCommand,
  clickOn,
  endpointHost,
  pressKey,
  saveScreenshot,
  until,
  windowForTests,
} from './harness.mjs'

const STORE = `document.getElementById('app').__vue_app__.config.globalProperties.$pinia.state.value.app`
const store = (driver) => driver.executeScript(`return JSON.parse(JSON.stringify(${STORE}))`)
const setStore = (driver, patch) => driver.executeScript(`Object.assign(${STORE}, arguments[0])`, patch)

// "Q♠" for card 43 (rank × 4 + suit).
const cardText = (card) => '23456789TJQKA'[card >> 2] + '♣♦♥♠'[card & 3]

// The grade of a choice as the trainer gives it, written from its rule.
function grade(f, best) {
  if (f >= best - 5) return 'perfect'
  if (f >= best - 20) return 'good'
  if (f >= 10) return 'ok'
  return 'bad'
}

// The badge of a recorded hand, written from its rule: the mean of its hero
// decisions' points.
function badgeOf(entry) {
  const POINTS = { perfect: 3, good: 2, ok: 1, bad: 0 }
  const scored = entry.actions.filter((action) => action.actor === 'hero' && action.quality)
  if (!scored.length) return entry.madeMistake ? 'Bad' : 'Perfect'
  const mean = scored.reduce((sum, action) => sum + POINTS[action.quality], 0) / scored.length
  if (mean >= 2.5) return 'Perfect'
  if (mean >= 2) return 'Good'
  if (mean >= 1.25) return 'Ok'
  return 'Bad'
}

describe('the trainer', () => {
  // the coach test signs in through the browser
  const session = windowForTests({ prepareHome: recordOpenedLinks })
  let driver, fakes
  before(() => ({ driver, fakes } = session))

  // Clicks the enabled, visible button whose text is `text`.
  async function click(text) {
    const button = await driver.executeScript(
      `return [...document.querySelectorAll('button')]
         .find((b) => b.offsetParent !== null && b.innerText.trim() === arguments[0] && !b.disabled) ?? null`,
      text,
    )
    assert.ok(button, `an enabled, visible button "${text}"`)
    await clickOn(driver, button)
  }
  const clickCss = async (css) => clickOn(driver, await driver.findElement({ css }))
  const press = (key) => pressKey(driver, key)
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
      const choosing = await driver.executeScript(`return document.querySelector('[data-actions]')?.dataset.state === 'choosing'`)
      if (choosing && (await actionButtons()).length) return 'decision'
      // once a hand has started, Start comes back only at its end
      return (await hasButton('Start')) && 'end'
    }, 'a decision or the end of the hand')
    if (shown === 'end') return null
    const [frequencies, names] = await native({ cmd: 'process_node' })
    assert.deepEqual((await actionButtons()).map((lines) => lines[0]), names)
    const percents = frequencies.map((f) => Math.round(f * 10000) / 100)
    return { names, percents, best: Math.max(...percents) }
  }

  // Chooses action `index` with its digit key and checks the feedback: each
  // button keeps its action's name above it.
  async function decide(decision, index, { hidden }) {
    await press(String(index + 1))
    await until(async () => (await hasButton('Next')) || (await hasButton('Start')), 'the feedback')
    const buttons = await actionButtons()
    if (!buttons.length) return
    buttons.forEach((lines, i) => {
      assert.equal(lines[0], decision.names[i])
      if (hidden) {
        assert.deepEqual(lines.slice(1), ['N/A', 'N/A'])
      } else {
        assert.equal(lines[1], `${decision.percents[i]}%`)
        assert.match(lines[2], / EV$/)
      }
    })
  }

  const bestIndex = (decision) => decision.percents.indexOf(decision.best)
  const badIndex = (decision) =>
    decision.percents.findIndex((f, i) => grade(f, decision.best) === 'bad' && !/fold/i.test(decision.names[i]))

  // What the table shows: board and face-up cards as texts, pot, hand history.
  const tableNow = () =>
    driver.executeScript(`
      const texts = (css) => [...document.querySelectorAll(css)].map((card) => card.innerText.replace(/\\s/g, ''));
      return {
        board: texts('[data-board] > span'),
        pot: document.querySelector('[data-pot]').innerText.trim(),
        panel: document.querySelector('[data-hand-panel]').innerText,
        faceUp: texts('[data-cards="up"] > span'),
      }`)

  let handsRecorded = 0
  let decisionsMade = 0
  let firstDecision

  it('deals a hand from the hand service: the flop, the hero\'s cards and the actions', async () => {
    await click('Train')
    await until(async () => /Trainer Config/.test(await visibleText()), 'the trainer configuration')
    await click('Start')
    await until(() => hasButton('Stop'), 'the hand to start')
    const decision = await nextDecision()
    assert.ok(decision, 'the hand reaches a decision of the hero')
    const table = await tableNow()
    const [flop, oopHand, ipHand] = await native({ cmd: 'get_hand_info' })
    assert.deepEqual(table.board.slice(0, 3), flop.map(cardText), 'the hand\'s flop on the table')
    assert.match(table.pot, /^(SRP|3B|4B) Pot: \d+$/)
    assert.match(table.panel, /Preflop[\s\S]*Flop/)
    assert.ok(
      [oopHand, ipHand].some((hand) => hand.map(cardText).join() === table.faceUp.join()),
      `only the hero's two cards face up: ${table.faceUp}`,
    )
    const { stats } = await store(driver)
    assert.equal(stats.trainerGamesPlayed, 1)
    await saveScreenshot(driver, 'trainer-table.png')

    // The best choice, graded perfect; the other buttons show their frequencies.
    firstDecision = { ...decision, chosen: bestIndex(decision), table }
    await decide(decision, firstDecision.chosen, { hidden: false })
    decisionsMade += 1
    assert.equal((await store(driver)).stats.trainerPerfectPlays, 1)
    await saveScreenshot(driver, 'trainer-feedback.png')
  })

  const coachSays = (what = '[data-coach-error], [data-coach-explanation]') =>
    until(() => driver.executeScript(`return document.querySelector(arguments[0])?.innerText`, what), 'the coach to answer')
  const coachAsked = () => fakes.requests.filter((r) => r.host === endpointHost('kCoachUrl'))

  it('asks the coach: refused while signed out, explained once signed in, again at each Explain', async () => {
    await click('Explain')
    assert.equal(await coachSays(), 'Not authenticated — please sign in first')

    // With the panel open, the user starts a sign-in; the sign-in page hands
    // the token to the local sign-in server, which passes it to the page as
    // this event. The panel follows: it asks again by itself.
    await click('Sign In')
    await driver.executeScript(
      `window.webkit.messageHandlers.varnel.postMessage(JSON.stringify({
         cmd: 'shell:emit', event: 'auth-callback', payload: arguments[0], callback: 1, error: 2 }))`,
      fakes.userToken,
    )
    await until(async () => (await store(driver)).userEmail === 'player@varnel.example', 'the sign-in')
    const explanation = 'Checking keeps the weaker hands in your range and lets the villain bluff.'
    assert.equal(await coachSays('[data-coach-explanation]'), explanation)
    assert.match(await visibleText(), /AI Coach/)
    const asked = coachAsked()
    assert.equal(asked.length, 1, 'one request reached the coach')
    const prompt = JSON.parse(asked[0].body).userPrompt
    const { names, percents, chosen } = firstDecision
    assert.ok(prompt.includes(`Solver strategy: ${names[0]}: ${percents[0]}%`), prompt)
    assert.ok(prompt.includes(`User chose: ${names[chosen]}`), prompt)
    assert.match(prompt, /Hero range breakdown[^]*%/)
    await saveScreenshot(driver, 'trainer-coach.png')
    // Explain on the open panel asks once more.
    await click('Explain')
    await until(() => coachAsked().length === 2, 'a second request to the coach')
    assert.equal(await coachSays('[data-coach-explanation]'), explanation)
    await clickCss('[data-action="close-coach"]')
    assert.doesNotMatch(await visibleText(), /AI Coach/)
  })

  it('shows both ranges, the hero\'s in the strategy\'s colours', async () => {
    await click('View Ranges')
    const view = await until(
      () =>
        driver.executeScript(`
          const grid = (player) => document.querySelector('[data-range-viewer="' + player + '"]');
          if (!grid('oop') || !grid('ip')) return null;
          const bars = (player) => [...grid(player).querySelectorAll('[data-cell] .flex-1')].filter((bar) => bar.style.height && bar.style.height !== '0%');
          // the colours a grid's bars are painted in, their own or their blocks'
          const colours = (player) => [...new Set(bars(player).flatMap((bar) =>
            [bar, ...bar.children].map((e) => getComputedStyle(e).backgroundColor).filter((c) => c !== 'rgba(0, 0, 0, 0)')))];
          const hero = document.querySelector('[data-range-viewer]').dataset.rangeViewer;
          const villain = hero === 'oop' ? 'ip' : 'oop';
          return {
            painted: [bars(hero).length, bars(villain).length],
            colours: { hero: colours(hero), villain: colours(villain) },
            overall: [...document.querySelectorAll('[data-overall]')].map((box) => box.innerText.trim().split('\\n').pop()),
            overallColours: [...document.querySelectorAll('[data-overall]')].map((box) => getComputedStyle(box).backgroundColor),
            categories: document.querySelectorAll('[data-category]').length,
          };`),
      'the range viewer',
    )
    assert.ok(view.painted[0] > 0 && view.painted[1] > 0, 'both ranges drawn')
    assert.deepEqual(view.colours.villain, ['rgb(234, 179, 8)'], 'the villain\'s range in one colour')
    assert.ok(view.colours.hero.length > 1, `the hero's cells in several colours: ${view.colours.hero}`)
    for (const colour of view.colours.hero) assert.ok(view.overallColours.includes(colour), `${colour} is an action's colour`)
    const tenths = view.overall.map((text) => Math.round(parseFloat(text) * 10))
    assert.equal(tenths.reduce((sum, t) => sum + t, 0), 1000, `overall frequencies ${view.overall} add up to 100 %`)
    assert.ok(view.categories > 0)
    await saveScreenshot(driver, 'trainer-ranges.png')
    await clickCss('[data-action="close-ranges"]')
    assert.equal(await driver.executeScript('return document.querySelector("[data-range-modal]")'), null)
  })

  it('replays the hand from its start with Restart (the key in upper case)', async () => {
    await press('R')
    const decision = await nextDecision()
    assert.deepEqual(decision, { names: firstDecision.names, percents: firstDecision.percents, best: firstDecision.best })
    const buttons = await actionButtons()
    assert.deepEqual(buttons.map((lines) => lines[0]), decision.names, 'no feedback before the decision')
    assert.deepEqual(await tableNow(), firstDecision.table, 'the same cards, pot and history as at the first decision')
  })

  it('plays to the end with the keys: after a bad choice and Next the rest show "N/A"', async () => {
    let hiddenSeen = false
    // A bad choice often ends the hand (a bet the villain folds to, a check
    // behind on the river), so each hand opens with the best choice and takes
    // a bad one later; a hand without one that goes on is followed by the next.
    for (let hand = 0; hand < 3 && !hiddenSeen; hand++) {
      if (hand > 0) {
        await press('Enter')
        await until(() => hasButton('Stop'), 'the next hand to start')
      }
      let madeMistake = false
      let first = true
      for (let decision = await nextDecision(); decision; decision = await nextDecision()) {
        const bad = first || madeMistake ? -1 : badIndex(decision)
        await decide(decision, bad >= 0 ? bad : bestIndex(decision), { hidden: madeMistake })
        decisionsMade += 1
        first = false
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
    // Hidden or not, every decision is counted.
    const { stats } = await store(driver)
    assert.ok(stats.trainerBadPlays >= 1)
    const { trainerPerfectPlays, trainerGoodPlays, trainerOkPlays, trainerBadPlays } = stats
    assert.equal(trainerPerfectPlays + trainerGoodPlays + trainerOkPlays + trainerBadPlays, decisionsMade)
    await saveScreenshot(driver, 'trainer-hand-end.png')
  })

  it('lists the hands in History with their grades, and counts them in Advanced Stats', async () => {
    const { handHistory } = await store(driver)
    assert.equal(handHistory.length, handsRecorded)
    assert.equal(handHistory[0].madeMistake, true)
    assert.ok(handHistory[0].actions.some((action) => action.actor === 'hero' && action.quality === 'bad'))
    // Signed in, each recorded hand is also uploaded with the user's e-mail.
    const uploads = fakes.requests.filter((r) => r.host === endpointHost('kTelemetryUrl') && r.target.includes('event_type=HISTORY'))
    assert.equal(uploads.length, handsRecorded)
    assert.ok(uploads.every((r) => r.target.includes('player%40varnel.example')))
    assert.deepEqual(JSON.parse(uploads.at(-1).body), handHistory[0])

    await click('Settings')
    await click('History')
    const badges = await driver.executeScript(`return [...document.querySelectorAll('[data-badge]')].map((b) => b.innerText.trim())`)
    assert.deepEqual(badges, handHistory.map(badgeOf))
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

  // Every chip on the table: the stacks, the bets in front of the seats and the pot.
  const chipsOnTable = () =>
    driver.executeScript(`
      const number = (text) => Number(/-?\\d+(\\.\\d+)?$/.exec(text.trim())?.[0] ?? 0);
      const stacks = [...document.querySelectorAll('[data-stack]')].map((s) => number(s.innerText));
      const bets = [...document.querySelectorAll('[data-bet]')].map((b) => number(b.innerText));
      return stacks.concat(bets).reduce((a, b) => a + b, 0) + number(document.querySelector('[data-pot]').innerText);`)
  const plays = async () => {
    const { stats } = await store(driver)
    return stats.trainerPerfectPlays + stats.trainerGoodPlays + stats.trainerOkPlays + stats.trainerBadPlays
  }
  const heroEntries = () => driver.executeScript(`return document.querySelectorAll('[data-hand-panel] [data-hero]').length`)

  it('a double click on a decision counts one play; at the end the chips add up and the hand\'s log stays', async () => {
    await click('Start')
    await until(() => hasButton('Stop'), 'the hand to start')
    let decision = await nextDecision()
    const dealt = await chipsOnTable()
    let last
    for (; decision; decision = await nextDecision()) {
      const before = { plays: await plays(), entries: await heroEntries() }
      last = decision.names[bestIndex(decision)]
      // two clicks, the second in the next task, as a quick hand gives them
      await driver.executeAsyncScript(
        `const [name, done] = arguments;
         const button = () => document.querySelector('[data-action-name="' + name + '"]');
         button().click();
         setTimeout(() => { button()?.click(); done(); }, 0);`,
        last,
      )
      await until(async () => (await hasButton('Next')) || (await hasButton('Start')), 'the feedback')
      assert.equal(await plays(), before.plays + 1, `one play for a double click on ${last}`)
      assert.equal(await heroEntries(), before.entries + 1, `one entry in the log for ${last}`)
      if (await hasButton('Next')) await press('Enter')
    }
    const panel = await driver.executeScript(`return document.querySelector('[data-hand-panel]')?.innerText ?? null`)
    assert.ok(panel, 'the hand\'s log is shown at its end')
    assert.match(panel, /Preflop[\s\S]*Flop/)
    assert.ok(panel.includes(last), `the last decision, ${last}, in the log`)
    assert.equal(await chipsOnTable(), dealt, 'no chip made or lost from the deal to the end')
    await saveScreenshot(driver, 'trainer-hand-end-log.png')
  })
})
