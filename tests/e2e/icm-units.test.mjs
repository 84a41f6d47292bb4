// An ICM spot in the real window, against the same spot in chips. Heads-up
// for first and second prize (70 and 30, no other player), tournament equity
// is linear in chips: each player is sure of 30, and the chips in play
// contest the other 40. So the ICM spot is the chip spot: the page's solve
// loop must read the same first exploitability, reach its target in about as
// many iterations, and show the same values in chips, at either window size.
// The screens say which unit.

import assert from 'node:assert/strict'
import { before, describe, it } from 'node:test'
import {
  By,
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
const POT = 20
const STACK = 100
const PAYOUTS = '70, 30'
const TURN_BOARD = ['Qs', 'Jh', '2h', '8d']
// Half a percent of the pot, in chips and in percent of the pot.
const TOLERANCE = 0.005 * POT
const UNIT_NOTE = 'ICM: values in chips, one payout unit counted as chips in play ÷ prize money still contested'
const EQR_NOTE = 'No EQR under ICM: EV is a change of tournament equity, which equity × pot does not measure'

describe('an ICM spot against the same spot in chips', () => {
  const session = windowForTests({ scriptTimeoutMs: 180_000 })
  let driver
  before(() => ({ driver } = session))

  const inPage = (script, ...args) => driver.executeScript(STORE + script, ...args)
  const find = (css) => driver.findElement(By.css(css))
  const text = async (css) => ((await driver.findElements(By.css(css))).length ? (await find(css).getText()).trim() : null)
  const texts = async (css) => Promise.all((await driver.findElements(By.css(css))).map(async (e) => (await e.getText()).trim()))
  const click = async (css) => clickOn(driver, await find(css))
  // The shown button of that label (screens not shown keep theirs).
  async function clickButton(label) {
    const buttons = await driver.findElements(By.xpath(`//button[normalize-space()='${label}']`))
    for (const button of buttons) if (await button.isDisplayed()) return clickOn(driver, button)
    throw new Error(`no button "${label}" shown`)
  }
  const type = async (css, value) => typeInto(driver, await find(css), String(value))

  async function setRange(slot, str) {
    await clickButton(slot === 0 ? 'OOP Range' : 'IP Range')
    await typeRangeText(driver, slot, str)
  }

  // Waits inside the page, so that polling does not hold up the solve.
  async function waitForText(css, pattern, what) {
    const seen = await driver.executeAsyncScript(
      `const [css, source, done] = arguments;
       const pattern = new RegExp(source);
       const timer = setInterval(() => {
         const text = document.querySelector(css)?.textContent.trim() ?? '';
         if (pattern.test(text)) { clearInterval(timer); done(text); }
       }, 20);`,
      css,
      pattern.source,
    )
    assert.match(seen, pattern, `waiting for ${what}`)
  }

  // Every exploitability the run-solver screen shows from the next solve on,
  // as it shows it: an observer sees each change the page makes. What the
  // screen shows before (the last solve's figure) is no reading of this one.
  const recordReadings = () =>
    driver.executeScript(`
      const reading = () =>
        document.querySelector('[data-part=exploitability]')?.textContent.trim().match(/^Exploitability: ([\\d.]+)%$/)?.[1]
      let last = reading()
      window.readings = []
      window.readingsObserver?.disconnect()
      window.readingsObserver = new MutationObserver(() => {
        const seen = reading()
        if (seen !== undefined && seen !== last) window.readings.push((last = seen))
      })
      window.readingsObserver.observe(document.body, { childList: true, subtree: true, characterData: true })`)

  // What the results screen shows in Ranges mode: both players' summary rows.
  async function readCompare() {
    await clickOn(driver, await find('[data-switch="mode"]'))
    await until(() => inPage('return document.querySelector("[data-compare-row=EV]") !== null'), 'the ranges view')
    const compare = {}
    for (const row of ['Combos', 'Equity', 'EV']) {
      compare[row] = (await texts(`[data-compare-row="${row}"] > div:nth-child(2) > span`)).map(parseFloat)
    }
    return compare
  }

  // Build, solve to the default target, and read what the two screens show.
  async function solveAndRead(name) {
    await clickButton('Run Solver')
    await click('[data-action=build-tree]')
    await waitForText('[data-part=build-status]', /^Successfully built tree$/, `the ${name} tree`)
    await recordReadings()
    await click('[data-action=solve]')
    await waitForText('[data-part=run-status]', /^Done$/, `the ${name} solve`)
    const readings = (await driver.executeScript('return window.readings')).map(Number)
    const iteration = Number((await text('[data-part=iteration]')).match(/Iteration: (\d+)/)[1])
    const exploitability = Number((await text('[data-part=exploitability]')).match(/^Exploitability: ([\d.]+)%$/)[1])
    const unitNote = await text('[data-part=solve-progress] [data-part=value-unit]')
    await saveScreenshot(driver, `icm-units-${name}-run-solver.png`)

    await click('[data-action=strategy]')
    await until(() => inPage('return document.querySelector("[data-table-row]") !== null'), `the ${name} results`)
    const eqr = await readEqrColumn()
    const compare = await readCompare()
    const resultsNote = await text('[data-result-viewer] > [data-part=value-unit]')
    await saveScreenshot(driver, `icm-units-${name}-results.png`)
    await clickOn(driver, await find('[data-switch="mode"]'))
    await click('[data-back]')
    return { readings, iteration, exploitability, unitNote, compare, resultsNote, eqr }
  }

  // The results table's EQR column: its cells' texts and titles, and the
  // header's title.
  const readEqrColumn = () =>
    inPage(`return {
      cells: [...document.querySelectorAll('[data-table-row] [data-column=eqr]')].map((cell) => [cell.textContent.trim(), cell.title]),
      header: document.querySelector('[data-sort-column=eqr]').title,
    }`)

  // EQR as the chip spot shows it (a ratio, no note) or as an ICM spot does
  // (a dash that says why in its title).
  function expectEqr({ cells, header }, icm, where) {
    assert.ok(cells.length > 0, `${where}: rows`)
    if (icm) {
      assert.deepEqual(new Set(cells.map(JSON.stringify)), new Set([JSON.stringify(['-', EQR_NOTE])]), `${where}: ${JSON.stringify(cells)}`)
      assert.equal(header, EQR_NOTE)
    } else {
      assert.ok(cells.some(([text]) => /^\d+\.\d$/.test(text)), `${where}: ${JSON.stringify(cells)}`)
      assert.ok(cells.every(([, title]) => title === '') && header === '', `${where}: no note`)
    }
  }

  // The results table's rows of one hand class of a player, {column: text},
  // as hovering the class's cell in the strategy grid shows them.
  async function rowsOf(player, cls) {
    await driver.executeScript(
      `const target = document.querySelector('[data-layout="strategy"] [data-player="' + arguments[0] + '"] [data-cell="' + arguments[1] + '"]');
       const box = target.getBoundingClientRect();
       const at = { bubbles: true, clientX: box.left + box.width / 2, clientY: box.top + box.height / 2 };
       for (const type of ['mouseover', 'mouseenter', 'mousemove']) target.dispatchEvent(new MouseEvent(type, at));`,
      player,
      cls,
    )
    const shown = `[...document.querySelectorAll('[data-table-row] [data-column=hand]')].map((cell) => cell.textContent.trim())`
    await until(
      () => inPage(`const hands = ${shown}; return hands.length > 0 && hands.every((h) => h[0] === arguments[0][0] && h[2] === arguments[0][1])`, cls),
      `the ${cls} combinations`,
    )
    return inPage(
      `return [...document.querySelectorAll('[data-table-row]')].map((row) =>
         Object.fromEntries([...row.querySelectorAll('[data-column]')].map((cell) => [cell.dataset.column, cell.textContent.trim()])))`,
    )
  }

  // The ICM spot shows the chip spot's numbers: equity is a share, so half a
  // percent of the pot is half a percent point of it.
  function expectSameValues(icm, chips, where) {
    for (let p = 0; p < 2; p++) {
      assert.ok(Math.abs(icm.EV[p] - chips.EV[p]) <= TOLERANCE, `${where} EV: ${icm.EV} vs ${chips.EV}`)
      assert.ok(Math.abs(icm.Equity[p] - chips.Equity[p]) <= 0.5, `${where} equity: ${icm.Equity} vs ${chips.Equity}`)
      assert.equal(icm.Combos[p], chips.Combos[p], `${where} combos`)
    }
  }

  it('solves heads-up 70 / 30 as the chip spot and shows the same chips, saying so', async () => {
    await driver.manage().window().setRect({ width: 1200, height: 800 })
    await clickButton('Solve')
    await setRange(0, OOP_RANGE)
    await setRange(1, IP_RANGE)
    await clickButton('Config')
    await type('[data-role=starting-pot]', POT)
    await type('[data-role=effective-stack]', STACK)
    for (const player of ['oop', 'ip']) {
      await clickButton(`${player.toUpperCase()} Bets`)
      for (const street of ['Flop', 'Turn', 'River']) {
        await type(`[data-size=${player}${street}Bet]`, '50')
        await type(`[data-size=${player}${street}Raise]`, '')
      }
    }
    await clickButton('Run Solver')
    for (const card of TURN_BOARD) await click(`[data-part=board-selector] > div:first-child [data-card="${card}"]`)
    const chips = await solveAndRead('chips')
    assert.equal(chips.unitNote, null, 'a chip spot needs no note')
    assert.equal(chips.resultsNote, null)

    await clickButton('Config')
    await clickButton('ICM')
    await type('[data-role=oop-stack-icm]', STACK)
    await type('[data-role=ip-stack-icm]', STACK)
    await type('[data-role=payouts]', PAYOUTS)
    await type('[data-role=stacks]', '') // no other player
    await until(() => inPage('return store("config").payoutsICM.join() === "70,30"'), 'the payouts to be taken')
    await saveScreenshot(driver, 'icm-units-icm-tab.png')
    const icm = await solveAndRead('icm')
    assert.equal(icm.unitNote, UNIT_NOTE)
    assert.equal(icm.resultsNote, UNIT_NOTE)

    // The first reading measures the same strategies in both spots.
    assert.ok(chips.readings.length > 1 && icm.readings.length > 1, `readings: ${chips.readings} / ${icm.readings}`)
    assert.ok(
      Math.abs(icm.readings[0] - chips.readings[0]) <= 0.02 * chips.readings[0],
      `first exploitability: chips ${chips.readings[0]}%, ICM ${icm.readings[0]}%`,
    )
    assert.ok(chips.iteration > 0)
    assert.ok(
      Math.abs(icm.iteration - chips.iteration) <= 0.25 * chips.iteration,
      `iterations to the target: chips ${chips.iteration}, ICM ${icm.iteration}`,
    )
    assert.ok(icm.exploitability <= 0.3, 'the target reached, in chips')
    assert.equal(icm.exploitability, icm.readings.at(-1))
    expectSameValues(icm.compare, chips.compare, '1200 wide')
    expectEqr(chips.eqr, false, 'the chip spot')
    expectEqr(icm.eqr, true, 'the ICM spot')

    // The same solve at 1366 x 768: the screens show the same numbers.
    await driver.manage().window().setRect({ width: 1366, height: 768 })
    await until(() => driver.executeScript('return innerWidth === 1366'), 'the window 1366 wide')
    await clickButton('Run Solver')
    assert.equal(await text('[data-part=exploitability]'), `Exploitability: ${icm.exploitability.toFixed(2)}%`)
    assert.equal(Number((await text('[data-part=iteration]')).match(/Iteration: (\d+)/)[1]), icm.iteration)
    assert.equal(await text('[data-part=solve-progress] [data-part=value-unit]'), UNIT_NOTE)
    await saveScreenshot(driver, 'icm-units-icm-run-solver-1366.png')
    await click('[data-action=strategy]')
    await until(() => inPage('return document.querySelector("[data-table-row]") !== null'), 'the results')
    expectEqr(await readEqrColumn(), true, 'the ICM spot 1366 wide')
    const wide = await readCompare()
    await saveScreenshot(driver, 'icm-units-icm-results-1366.png')
    await clickOn(driver, await find('[data-switch="mode"]'))
    expectSameValues(wide, chips.compare, '1366 wide')
  })

  // A bubble: four players left, three paid; OOP moves all in on the river.
  // Q♥T♥ and its like mix between folding and calling, so both must be worth
  // the same to them, in the unit the table shows.
  it('shows a hand that mixes against an all-in on the bubble as worth the same folding and calling', async () => {
    await driver.manage().window().setRect({ width: 1200, height: 800 })
    await click('[data-back]')
    await setRange(0, 'AA,KK,QQ,AK,AQs,KQs,T9s,A5s,65s')
    await setRange(1, 'QQ-88,AQ,KQ,QJ,QTs,JTs,KJs')
    await clickButton('Config')
    await clickButton('ICM')
    await type('[data-role=starting-pot]', 100)
    await type('[data-role=oop-stack-icm]', 1000)
    await type('[data-role=ip-stack-icm]', 1500)
    await type('[data-role=effective-stack]', 1000)
    await type('[data-role=payouts]', '50, 30, 20')
    await type('[data-role=stacks]', '2000, 300')
    await clickButton('OOP Bets')
    await type('[data-size=oopRiverBet]', '1000') // the whole stack: all in
    await clickButton('IP Bets')
    await type('[data-size=ipRiverBet]', '')
    await saveScreenshot(driver, 'icm-units-bubble-config.png')
    await clickButton('Run Solver')
    // The turn board of the spot before, and a river.
    await click('[data-part=board-selector] > div:first-child [data-card="7c"]')
    await click('[data-action=build-tree]')
    await waitForText('[data-part=build-status]', /^Successfully built tree$/, 'the bubble tree')
    // Indifference holds at the equilibrium: a tenth of the default target.
    await type('[data-input=target]', '0.03')
    await click('[data-action=solve]')
    await waitForText('[data-part=run-status]', /^Done$/, 'the bubble solve')
    await click('[data-action=strategy]')
    await until(() => inPage('return document.querySelector("[data-table-row]") !== null'), 'the bubble results')
    await click('[data-spot-index="1"] [data-action-index="1"]')
    await until(() => inPage('return document.querySelector(\'[data-spot-index="2"]\')?.dataset.current === "true"'), 'IP facing the all-in')
    // The combinations of each of IP's hand classes, as hovering its cell shows them.
    const rows = []
    for (const cls of ['AQs', 'AQo', 'KQs', 'KQo', 'QJs', 'QJo', 'QTs', 'JTs', 'KJs', 'QQ', 'JJ', 'TT', '99', '88']) {
      rows.push(...(await rowsOf('ip', cls)))
      if (cls === 'QTs') await saveScreenshot(driver, 'icm-units-bubble-facing-all-in.png')
    }
    const mixing = rows.filter((row) => parseFloat(row['strategy-0']) > 5 && parseFloat(row['strategy-0']) < 95)
    assert.ok(mixing.length > 0, `a combination that mixes: ${JSON.stringify(rows.map((row) => [row.hand, row['strategy-0']]))}`)
    for (const row of mixing) {
      const [fold, call] = [parseFloat(row['actionEv-0']), parseFloat(row['actionEv-1'])]
      assert.ok(fold > 0, `folding keeps chips worth something on the bubble: ${JSON.stringify(row)}`)
      assert.ok(Math.abs(fold - call) <= 0.02 * 100, `fold ${fold} and call ${call} within 2 % of the pot: ${JSON.stringify(row)}`)
    }
  })

  // Winner takes all, with a third player: equity is linear in chips, so how
  // the prize is written is no part of the spot. OOP's AKs has no pair against
  // any hand of IP's range: it checks down worth nothing, or bluffs at no gain,
  // paid "1" as paid "1000".
  it('values a hand the same whether the one prize is written 1 or 1000', async () => {
    const aksAt = async (payouts) => {
      await click('[data-back]')
      await clickButton('Config')
      await clickButton('ICM')
      await type('[data-role=ip-stack-icm]', 1000)
      await type('[data-role=payouts]', payouts)
      await type('[data-role=stacks]', '800')
      await until(() => inPage('return store("config").payoutsICM.join() === arguments[0]', payouts), 'the payouts to be taken')
      await clickButton('Run Solver')
      await click('[data-action=build-tree]')
      await waitForText('[data-part=build-status]', /^Successfully built tree$/, `the tree paid ${payouts}`)
      await type('[data-input=target]', '0.1')
      await click('[data-action=solve]')
      await waitForText('[data-part=run-status]', /^Done$/, `the solve paid ${payouts}`)
      await click('[data-action=strategy]')
      await until(() => inPage('return document.querySelector("[data-table-row]") !== null'), `the results paid ${payouts}`)
      const rows = await rowsOf('oop', 'AKs')
      await saveScreenshot(driver, `icm-units-winner-takes-all-paid-${payouts}.png`)
      return Object.fromEntries(rows.map((row) => [row.hand, { equity: parseFloat(row.equity), ev: parseFloat(row.ev) }]))
    }
    const one = await aksAt('1')
    const thousand = await aksAt('1000')
    assert.deepEqual(Object.keys(one).sort(), Object.keys(thousand).sort())
    for (const [hand, { equity, ev }] of Object.entries(one)) {
      assert.equal(equity, 0, `${hand} has no equity`)
      assert.ok(Math.abs(ev - thousand[hand].ev) <= 0.005 * 100, `${hand}: EV ${ev} paid 1, ${thousand[hand].ev} paid 1000`)
      assert.ok(Math.abs(ev) <= 0.005 * 100, `${hand} is worth nothing: ${ev}`)
    }
  })

  // The stored display options ask every screen for EQR: the ICM turn spot
  // shows none, on the grid, the chart, the cards of a chance spot and the
  // table, each saying why.
  it('shows a dash with its reason wherever EQR would be shown for an ICM spot', async () => {
    await inPage(`localStorage.setItem('display-options', JSON.stringify({ contentBasics: 'eqr', contentGraphs: 'eqr', chartChance: 'eqr' }))`)
    try {
      await click('[data-back]')
      await clickButton('Run Solver')
      await click('[data-part=board-selector] > div:first-child [data-card="7c"]') // back to the turn
      await click('[data-action=build-tree]')
      await waitForText('[data-part=build-status]', /^Successfully built tree$/, 'the turn tree')
      await type('[data-input=target]', '1')
      await click('[data-action=solve]')
      await waitForText('[data-part=run-status]', /^Done$/, 'the turn solve')
      await click('[data-action=strategy]')
      await until(() => inPage('return document.querySelector("[data-table-row]") !== null'), 'the turn results')
      expectEqr(await readEqrColumn(), true, 'the table')
      const gridTexts = await inPage(
        `return [...document.querySelectorAll('[data-strategy-grid] [data-cell-text]')].map((text) => [text.textContent.trim(), text.title])`,
      )
      assert.ok(gridTexts.length > 0)
      assert.deepEqual(new Set(gridTexts.map(JSON.stringify)), new Set([JSON.stringify(['-', EQR_NOTE])]), 'the grid')
      await saveScreenshot(driver, 'icm-units-no-eqr-grid.png')

      await clickOn(driver, await find('[data-switch="mode"]'))
      await until(() => inPage('return document.querySelector("[data-part=no-eqr]") !== null'), 'the chart in ranges mode')
      assert.equal(await text('[data-part=no-eqr]'), EQR_NOTE)
      await saveScreenshot(driver, 'icm-units-no-eqr-chart.png')
      await clickOn(driver, await find('[data-switch="mode"]'))

      // check, check: the river cards
      await click('[data-spot-index="1"] [data-action-index="0"]')
      await until(() => inPage('return document.querySelector(\'[data-spot-index="2"]\')?.dataset.current === "true"'), 'IP to act')
      await click('[data-spot-index="2"] [data-action-index="0"]')
      await until(() => inPage('return document.querySelector("[data-layout=chance] [data-card-report]") !== null'), 'the river cards')
      for (const [width, height] of [[1200, 800], [1366, 768]]) {
        await driver.manage().window().setRect({ width, height })
        await until(() => driver.executeScript('return innerWidth === arguments[0]', width), `the window ${width} wide`)
        const reports = await inPage(
          `return [...document.querySelectorAll('[data-card-report]')].map((report) => [report.textContent.trim(), report.title])`,
        )
        assert.ok(reports.length > 0)
        assert.deepEqual(new Set(reports.map(JSON.stringify)), new Set([JSON.stringify(['-', EQR_NOTE])]), 'the river cards')
        expectEqr(await readEqrColumn(), true, `the river cards' table ${width} wide`)
        await saveScreenshot(driver, `icm-units-no-eqr-cards-${width}.png`)
      }
    } finally {
      await inPage(`localStorage.removeItem('display-options')`)
    }
  })
})
