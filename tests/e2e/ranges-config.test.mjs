// The range editor and the tree configuration in the real window: painting with
// the mouse, range texts, saved range and config files, the size checks and
// the tree editor, each checked against the native state and the files.
import assert from 'node:assert/strict'
import { existsSync, readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { join } from 'node:path'
import { before, describe, it } from 'node:test'
import { callCommand, saveScreenshot, until, windowForTests } from './harness.mjs'

const require = createRequire(new URL('../../frontend/package.json', import.meta.url))
const { By } = require('selenium-webdriver')

describe('the range editor and the tree configuration', () => {
  const session = windowForTests()
  let driver, dataDir
  before(() => {
    driver = session.driver
    dataDir = join(session.home.dataDir, 'com.varnel.app')
  })

  const native = async (message) => {
    const reply = await callCommand(driver, message)
    assert.ok(reply.ok, `${message.cmd}: ${reply.error}`)
    return reply.value
  }
  const find = (css) => driver.findElement(By.css(css))
  // Read in one step, so that a re-rendered element is never a stale reference.
  const textOf = (css) => driver.executeScript('return document.querySelector(arguments[0])?.textContent.trim()', css)
  const valueOf = (css) => driver.executeScript('return document.querySelector(arguments[0])?.value', css)
  const button = (scope, label) =>
    driver.findElement(By.xpath(`${scope}//button[normalize-space(.)='${label}']`))

  // This window answers WebDriver's element clicks, key input and pointer
  // actions with "unsupported operation", so the tests send the DOM events
  // that a user's mouse and keyboard would.
  const click = (element) =>
    driver.executeScript(
      `const target = arguments[0];
       target.scrollIntoView({ block: 'center' });
       if (target.closest('button')?.disabled) return;
       for (const type of ['mousedown', 'mouseup', 'click'])
         target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, view: window }));`,
      element,
    )
  // Press on the first element, move through the others, release on the last.
  const drag = (elements) =>
    driver.executeScript(
      `const cells = [...arguments];
       const send = (target, type, bubbles = true) =>
         target.dispatchEvent(new MouseEvent(type, { bubbles, cancelable: true, view: window, buttons: 1 }));
       send(cells[0], 'mousedown');
       for (const cell of cells.slice(1)) { send(cell, 'mouseover'); send(cell, 'mouseenter', false); }
       send(cells.at(-1), 'mouseup');`,
      ...elements,
    )
  // Types `text` in place of the field's value, then commits with Enter or by
  // leaving the field (Tab).
  async function typeInto(css, text, commit) {
    await driver.executeScript(
      `const [field, text, commit] = arguments;
       field.focus();
       field.value = text;
       field.dispatchEvent(new Event('input', { bubbles: true }));
       if (commit === 'Enter')
         field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
       else { field.dispatchEvent(new Event('change', { bubbles: true })); field.blur(); }`,
      await find(css),
      text,
      commit,
    )
  }
  // Polls until the element's text (or value) equals `expected`.
  const waitText = (css, expected, read = textOf) =>
    until(async () => (await read(css)) === expected, `${css} to read "${expected}"`).catch(async (error) => {
      error.message += ` (it reads "${await read(css)}")`
      throw error
    })

  describe('the OOP range', () => {
    const OOP = '[data-range-slot="0"]'
    const OOP_X = '//*[@data-range-slot="0"]'
    const cell = (label) => find(`${OOP} [data-cell="${label}"]`)
    const waitCombos = async (count, share) => {
      await waitText(`${OOP} [data-role="combo-count"]`, count)
      await waitText(`${OOP} [data-role="combo-share"]`, share)
    }

    it('paints a row of cells by press-and-drag', async () => {
      await drag(await Promise.all(['AKs', 'AQs', 'AJs', 'ATs', 'A9s'].map(cell)))
      await waitText(`${OOP} [data-role="range-text"]`, 'A9s+', valueOf)
      assert.equal(await native({ cmd: 'range_to_string', player: 0 }), 'A9s+')
      assert.equal(await native({ cmd: 'range_to_string', player: 1 }), '')
      await waitCombos('20.0 combos', '1.5%')
    })

    it('paints with a weight and erases by dragging from a painted cell', async () => {
      await typeInto(`${OOP} [data-role="weight"]`, '50.', 'Tab')
      await waitText(`${OOP} [data-role="weight"]`, '50%', valueOf)
      await click(await cell('AA'))
      await waitText(`${OOP} [data-role="range-text"]`, 'AA:0.5,A9s+', valueOf)
      assert.equal(await driver.executeScript('return arguments[0].textContent.replace(/\\s/g, "")', await cell('AA')), 'AA50.0')
      await drag(await Promise.all(['AA', 'AKs', 'AQs'].map(cell)))
      await waitText(`${OOP} [data-role="range-text"]`, 'AJs-A9s', valueOf)
      assert.equal(await native({ cmd: 'range_to_string', player: 0 }), 'AJs-A9s')
    })

    it('takes a pasted text in its canonical form and refuses a bad one on the page', async () => {
      await typeInto(`${OOP} [data-role="range-text"]`, 'AKs, QQ+ : 0.5', 'Enter')
      await waitText(`${OOP} [data-role="range-text"]`, 'QQ+:0.5,AKs', valueOf)
      await waitCombos('13.0 combos', '1.0%')
      await typeInto(`${OOP} [data-role="range-text"]`, 'QQ+,AKx', 'Enter')
      await waitText(`${OOP} [data-role="range-error"]`, 'Failed to parse range: AKx')
      await typeInto(`${OOP} [data-role="range-text"]`, 'KK-KK', 'Enter')
      await waitText(`${OOP} [data-role="range-error"]`, 'Range must be in descending order: KK-KK')
      assert.equal(await native({ cmd: 'range_to_string', player: 0 }), 'QQ+:0.5,AKs')
      await typeInto(`${OOP} [data-role="range-text"]`, 'QQ+:0.5,AKs', 'Enter')
      await waitText(`${OOP} [data-role="range-error"]`, '')
    })

    it('saves the range as a file in a new folder, refusing a name that leads out', async () => {
      await click(await button(OOP_X, 'New'))
      await typeInto(`${OOP} [data-role="name-box"]`, '../escape', 'Enter')
      await waitText(`${OOP} [data-role="name-problem"]`, 'A name must not contain "/", "\\", "..", or a line break')
      await typeInto(`${OOP} [data-role="name-box"]`, '6max', 'Enter')
      const folder = await until(
        async () => (await driver.findElements(By.xpath(`${OOP_X}//*[@data-role="folder"][normalize-space(.)='6max']`)))[0],
        'the new folder',
      )
      await click(folder)
      await click(await button(OOP_X, 'Save Range'))
      await typeInto(`${OOP} [data-role="name-box"]`, 'open', 'Enter')
      const file = join(dataDir, 'Ranges/6max/open.txt')
      await until(() => existsSync(file), 'the range file')
      assert.equal(readFileSync(file, 'utf8'), 'QQ+:0.5,AKs')
      assert.ok(!existsSync(join(dataDir, 'escape')) && !existsSync(join(dataDir, 'Ranges/escape')))
      await click(folder)
      await waitText(`${OOP} [data-role="file"]`, '- open')
      await saveScreenshot(driver, 'range-editor.png')
    })

    it('clears, loads the file back, inverts and selects all', async () => {
      await click(await button(OOP_X, 'Clear'))
      await waitCombos('0.0 combos', '0.0%')
      assert.equal(await native({ cmd: 'range_to_string', player: 0 }), '')
      await click(await find(`${OOP} [data-role="file"]`))
      await waitText(`${OOP} [data-role="range-text"]`, 'QQ+:0.5,AKs', valueOf)
      assert.equal(await native({ cmd: 'range_num_combos', player: 0 }), 13)
      await click(await button(OOP_X, 'Invert'))
      await waitCombos('1313.0 combos', '99.0%')
      await click(await button(OOP_X, 'Select All'))
      await waitCombos('1326.0 combos', '100.0%')
      assert.equal(await native({ cmd: 'range_num_combos', player: 0 }), 1326)
      await saveScreenshot(driver, 'range-editor-all.png')
    })
  })

  describe('the tree configuration', () => {
    const CONFIG = '[data-role="tree-config"]'
    const CONFIG_X = '//*[@data-role="tree-config"]'
    const store = (name) =>
      driver.executeScript(
        `const pinia = document.getElementById('app').__vue_app__.config.globalProperties.$pinia;
         return JSON.parse(JSON.stringify(pinia.state.value[arguments[0]]));`,
        name,
      )
    const flagged = (css) => driver.executeScript('return document.querySelector(arguments[0]).classList.contains("input-error")', css)
    const enabled = (element) => driver.executeScript('return !arguments[0].disabled', element)
    const sizeField = (key) => `${CONFIG} [data-size="${key}"]`

    before(async () => {
      await click(await driver.findElement(By.xpath("//button[normalize-space(.)='Config']")))
      await until(async () => (await driver.findElements(By.css(`${CONFIG} [data-role="starting-pot"]`))).length, 'the config screen')
    })

    it('sets pot, stack and rake, flagging values beyond the limits', async () => {
      await typeInto(`${CONFIG} [data-role="starting-pot"]`, '15001', 'Tab')
      assert.equal(await flagged(`${CONFIG} [data-role="starting-pot"]`), true)
      await typeInto(`${CONFIG} [data-role="starting-pot"]`, '60', 'Tab')
      await typeInto(`${CONFIG} [data-role="effective-stack"]`, '500', 'Tab')
      await typeInto(`${CONFIG} [data-role="rake"]`, '5', 'Tab')
      await typeInto(`${CONFIG} [data-role="rake-cap"]`, '3', 'Tab')
      assert.equal(await flagged(`${CONFIG} [data-role="starting-pot"]`), false)
      assert.deepEqual(await store('config').then(({ startingPot, effectiveStack, rakePercent, rakeCap }) =>
        [startingPot, effectiveStack, rakePercent, rakeCap]), [60, 500, 5, 3])
    })

    it('normalises sizes and refuses a bad one with its message', async () => {
      await typeInto(sizeField('oopFlopBet'), '33 75', 'Tab')
      await waitText(sizeField('oopFlopBet'), '33, 75', valueOf)
      await typeInto(sizeField('oopFlopRaise'), '2.5X', 'Tab')
      await waitText(sizeField('oopFlopRaise'), '2.5x', valueOf)
      // a number no exponent form stands for: "1e-7" would be read natively as a geometric size
      await typeInto(sizeField('oopTurnBet'), '0.0000001', 'Tab')
      await waitText(sizeField('oopTurnBet'), '0.0000001', valueOf)
      await typeInto(sizeField('oopTurnBet'), '2.5x', 'Tab')
      await waitText(`${CONFIG} [data-field="oopTurnBet"] [data-part=field-problem]`, 'Multiplicative size is not allowed: 2.5x')
      assert.equal(await flagged(sizeField('oopTurnBet')), true)
      assert.equal(await enabled(await button(CONFIG_X, 'Save')), false, 'a bad size forbids saving')
      await saveScreenshot(driver, 'tree-config-bad-size.png')
      await typeInto(sizeField('oopTurnBet'), '50', 'Tab')
      await waitText(`${CONFIG} [data-field="oopTurnBet"] [data-part=field-problem]`, null)
      await click(await button(CONFIG_X, 'IP Bets'))
      await typeInto(sizeField('ipFlopBet'), '50', 'Tab')
      assert.equal(await enabled(await button(CONFIG_X, 'Save')), true)
    })

    it('saves a config file, leaves it as it is under the same name, and loads it back', async () => {
      await click(await button(CONFIG_X, 'Save'))
      await typeInto(`${CONFIG} [data-role="name-box"]`, 'srp', 'Enter')
      const file = join(dataDir, 'Configs/srp.txt')
      await until(() => existsSync(file), 'the config file')
      const saved = readFileSync(file, 'utf8')
      const config = JSON.parse(saved)
      assert.equal(Object.keys(config).length, 27)
      assert.deepEqual(
        [config.startingPot, config.effectiveStack, config.oopFlopBet, config.oopFlopRaise, config.ipFlopBet, config.usingICM],
        [60, 500, '33, 75', '2.5x', '50', false],
      )
      await typeInto(`${CONFIG} [data-role="starting-pot"]`, '80', 'Tab')
      await click(await button(CONFIG_X, 'Save'))
      await typeInto(`${CONFIG} [data-role="name-box"]`, 'srp', 'Enter')
      await waitText(`${CONFIG} [data-role="config-file"]`, '- srp.txt')
      assert.equal(readFileSync(file, 'utf8'), saved)
      await click(await find(`${CONFIG} [data-role="config-file"]`))
      await waitText(`${CONFIG} [data-role="starting-pot"]`, '60', valueOf)
      assert.equal((await store('config')).startingPot, 60)
      await click(await button(CONFIG_X, 'OOP Bets'))
      await saveScreenshot(driver, 'tree-config.png')
    })

    it('adds and removes a line in the tree editor and keeps them in the config', async () => {
      await driver.executeScript(
        "document.getElementById('app').__vue_app__.config.globalProperties.$pinia.state.value.app.isTreeEditing = true",
      )
      const cards = `${CONFIG} [data-role="spot-card"]`
      await until(async () => (await driver.findElements(By.css(cards))).length === 2, 'the root and the first decision')
      const cardX = (n) => `(${CONFIG_X}//*[@data-role="spot-card"])[${n}]`
      const action = (n, label) => driver.findElement(By.xpath(`${cardX(n)}//*[@data-role="action"][starts-with(normalize-space(.), '${label}')]`))
      assert.match(await textOf(`${cards}[data-type="root"]`), /^FLOP\s*Pot 60\s*Stack 500$/)

      await click(await action(2, 'Check'))
      await until(async () => (await driver.findElements(By.css(cards))).length === 3, 'the IP decision')
      await typeInto(`${CONFIG} [data-role="bet-amount"]`, '30', 'Tab')
      assert.equal(await enabled(await button(CONFIG_X, 'Add Bet Action')), false, 'IP can bet 30 already')
      await typeInto(`${CONFIG} [data-role="bet-amount"]`, '40', 'Tab')
      await waitText(`${CONFIG} [data-role="pot-share"]`, '(66.7% of the pot)')
      await click(await button(CONFIG_X, 'Add Bet Action'))
      await waitText(`${CONFIG} [data-lines="added"] [data-role="line"]`, 'Check - Bet 40')
      assert.equal(await native({ cmd: 'tree_added_lines' }), 'X-B40')
      await saveScreenshot(driver, 'tree-editor-row.png')

      const firstBet = (await (await action(2, 'Bet')).getText()).split(/\s+/)[1]
      await click(await action(2, 'Bet'))
      await until(async () => (await driver.findElements(By.css(cards))).length === 3, 'the IP answer to the bet')
      await click(await button(CONFIG_X, 'Remove Selected Node'))
      await waitText(`${CONFIG} [data-lines="removed"] [data-role="line"]`, `Bet ${firstBet}`)
      assert.match(await textOf(`${CONFIG} [data-lines="removed"]`), /^Removed line: /)
      assert.equal(await native({ cmd: 'tree_removed_lines' }), `B${firstBet}`)
      await saveScreenshot(driver, 'tree-editor.png')

      await click(await button(CONFIG_X, 'Save Edit'))
      await until(async () => (await driver.findElements(By.css(`${CONFIG} [data-role="starting-pot"]`))).length, 'the form again')
      const config = await store('config')
      assert.deepEqual([config.addedLines, config.removedLines, config.expectedBoardLength], ['X-B40', `B${firstBet}`, 3])
      assert.equal(await driver.executeScript(`return document.querySelector('${CONFIG} [data-role="starting-pot"]').disabled`), true)
    })

    it('converts the ICM lists, keeps the lines locked until Clear, and Clear resets the ICM stacks', async () => {
      await click(await button(CONFIG_X, 'ICM'))
      await typeInto(`${CONFIG} [data-role="payouts"]`, '1000, 500, x', 'Enter')
      await typeInto(`${CONFIG} [data-role="stacks"]`, '', 'Tab')
      assert.equal(await flagged(`${CONFIG} [data-role="stacks"]`), false, 'an empty Stacks list is heads-up')
      assert.equal(await flagged(`${CONFIG} [data-role="payouts"]`), true, 'an entry that is not a number is flagged')
      assert.equal(await driver.executeScript(`return document.querySelector('${CONFIG} [data-role="oop-stack-icm"]').disabled`), true)
      assert.deepEqual((await store('config')).payoutsICM, [1000, 500, 0])
      await saveScreenshot(driver, 'tree-config-icm.png')
      await click(await button(CONFIG_X, 'Clear'))
      await waitText(`${CONFIG} [data-role="payouts"]`, '', valueOf)
      const config = await store('config')
      assert.deepEqual(
        [config.usingICM, config.addedLines, config.expectedBoardLength, config.oopStackICM, config.payoutsICM, config.startingPot],
        [true, '', 0, 100, [0], 40],
      )
    })
  })
})
