// A saved configuration whose size list the page does not take (thousands of
// raises, as an older or hand-edited file may hold): loading it keeps the text
// as stored, and neither the tree editor nor Build Tree sends it; the native
// side refuses it as well when it is sent anyway.
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { before, describe, it } from 'node:test'
import {
  By,
  callCommand,
  clickOn,
  recordSentMessages,
  saveScreenshot,
  sentMessages,
  typeRangeText,
  until,
  windowForTests,
} from './harness.mjs'

const THOUSANDS = Array.from({ length: 1000 }, () => '2e,33%,2e3%,16e').join(',')
const SIZE_KEYS = ['Flop', 'Turn', 'River'].flatMap((street) =>
  ['oop', 'ip'].flatMap((player) => [`${player}${street}Bet`, `${player}${street}Raise`]),
)
const STORED = {
  startingPot: 10, effectiveStack: 300, rakePercent: 0, rakeCap: 0,
  ...Object.fromEntries(SIZE_KEYS.map((key) => [key, ''])),
  oopRiverBet: '50', ipRiverBet: '50', ipRiverRaise: THOUSANDS,
  addAllInThreshold: 0, forceAllInThreshold: 0, mergingThreshold: 0, expectedBoardLength: 0,
  addedLines: '', removedLines: '', usingICM: false, payouts: '', stacks: '', oopStackICM: 0, ipStackICM: 0,
}
const REFUSAL = 'IP river raise: Too many bet sizes'

const STORE = `const store = (id) => document.getElementById('app').__vue_app__.config.globalProperties.$pinia._s.get(id);`

describe('a stored size list longer than a field takes', () => {
  const session = windowForTests({
    prepareHome(home) {
      const folder = join(home.dataDir, 'com.varnel.app', 'Configs')
      mkdirSync(folder, { recursive: true })
      writeFileSync(join(folder, 'wide.txt'), JSON.stringify(STORED))
    },
  })
  let driver
  before(() => ({ driver } = session))

  const inPage = (script, ...args) => driver.executeScript(STORE + script, ...args)
  const find = (css) => driver.findElement(By.css(css))
  const text = (css) => driver.executeScript('return document.querySelector(arguments[0])?.textContent.trim() ?? null', css)
  const clickButton = async (label) =>
    clickOn(driver, await driver.findElement(By.xpath(`//button[normalize-space()='${label}']`)))
  const waitText = (css, expected) =>
    until(async () => (await text(css)) === expected, `${css} to read "${expected}"`).catch(async (error) => {
      error.message += ` (it reads "${await text(css)}")`
      throw error
    })
  const sentCommands = async () => (await sentMessages(driver)).map((message) => message.cmd)

  it('loads the file keeping the text as stored, and flags the field with the reason', async () => {
    for (const [slot, screen] of [[0, 'OOP Range'], [1, 'IP Range']]) {
      await clickButton(screen)
      await typeRangeText(driver, slot, 'AA,KK,AKs')
    }
    await clickButton('Run Solver')
    for (const card of ['Qs', 'Jh', '2h', '8d', '3s']) {
      await clickOn(driver, await find(`[data-part=board-selector] > div:first-child [data-card="${card}"]`))
    }
    await clickButton('Config')
    await waitText('[data-role="config-file"]', '- wide.txt')
    await clickOn(driver, await find('[data-role="config-file"]'))
    await until(async () => (await inPage('return store("config").ipRiverRaise')) === THOUSANDS, 'the stored raises in the config')
    assert.equal(await inPage('return store("config").startingPot'), 10)
    await clickButton('IP Bets')
    await waitText('[data-field="ipRiverRaise"] [data-part=field-problem]', 'Too many bet sizes')
    assert.equal(await driver.executeScript('return document.querySelector(\'[data-size="ipRiverRaise"]\').classList.contains("input-error")'), true)
    await saveScreenshot(driver, 'stored-sizes-config.png')
  })

  // No control opens the tree editor: the store's flag stands in for one.
  it('refuses to build the tree in the editor with the reason, sending nothing', async () => {
    await recordSentMessages(driver)
    await inPage('store("app").isTreeEditing = true')
    await waitText('[data-role="tree-refusal"]', `Error: ${REFUSAL}`)
    assert.ok(!(await sentCommands()).includes('tree_new'), 'tree_new was sent')
    await saveScreenshot(driver, 'stored-sizes-editor.png')
    await clickButton('Cancel Edit')
    await until(async () => (await driver.findElements(By.css('[data-role="starting-pot"]'))).length, 'the form again')
  })

  it('refuses Build Tree with the reason, sending nothing', async () => {
    await clickButton('Run Solver')
    await waitText('[data-part=build-status]', REFUSAL)
    assert.equal(await find('[data-action=build-tree]').isEnabled(), false)
    await driver.executeScript('document.querySelector("[data-action=build-tree]").click()')
    assert.ok(!(await sentCommands()).includes('game_init'), 'game_init was sent')
    await saveScreenshot(driver, 'stored-sizes-build.png')
  })

  it('is refused natively from its count when sent anyway', async () => {
    const sizes = Object.fromEntries(
      [...SIZE_KEYS, 'oopTurnDonk', 'oopRiverDonk'].map((key) => [key, key === 'ipRiverRaise' ? THOUSANDS : '']),
    )
    const tree = {
      startingPot: 10, effectiveStack: 300, donkOption: false, ...sizes,
      addAllinThreshold: 0, forceAllinThreshold: 0, mergingThreshold: 0, addedLines: '', removedLines: '',
      usingIcm: false, payoutsIcm: [], stacksIcm: [], oopStackIcm: 0, ipStackIcm: 0,
    }
    const counted = 'Too many bet sizes (at most 8): 4000 in 2e,33%,2e3%,16e,2e,33%,2e3%,16e,…'
    assert.deepEqual(await callCommand(driver, { cmd: 'tree_new', boardLen: 5, ...tree }), { ok: false, error: counted })
    // game_init answers its refusal as its value
    assert.deepEqual(
      await callCommand(driver, { cmd: 'game_init', board: [43, 38, 2, 25, 7], rakeRate: 0, rakeCap: 0, ...tree }),
      { ok: true, value: counted },
    )
  })
})
