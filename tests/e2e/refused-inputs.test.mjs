// What the page refuses before it builds a game or prepares bunching tables,
// in the real window at the sizes users have (1200 x 800 and 1366 x 768): the
// ICM tab's fields, the lists typed with thousands separators and the longest
// lists, a pot, a stack or a rake typed with separators, a build the native
// side refuses, a refused fold-range text on the bunching screen, and
// bunching turned on after a solve. Screenshots: refused-<what>-<width>.png.
import assert from 'node:assert/strict'
import { before, describe, it } from 'node:test'
import {
  By,
  clickOn,
  recordSentMessages,
  saveScreenshot,
  sentMessages,
  typeInto,
  typeRangeText,
  until,
  windowForTests,
} from './harness.mjs'

const STORE = `const store = (id) => document.getElementById('app').__vue_app__.config.globalProperties.$pinia._s.get(id);`
const RANGES = ['AA-99,AKs-ATs,KQs,AKo-AJo,KQo', 'QQ-22,AQs-A2s,KQs-K9s,QJs,JTs,T9s,AQo-ATo,KQo']

for (const [width, height] of [
  [1200, 800],
  [1366, 768],
]) {
  describe(`refused inputs at ${width} x ${height}`, () => {
    // A screen of that size, which the window opens to fill.
    const session = windowForTests({ screen: [width, height] })
    let driver
    before(async () => {
      ;({ driver } = session)
      assert.deepEqual(await driver.executeScript('return [innerWidth, innerHeight]'), [width, height])
    })

    const inPage = (script, ...args) => driver.executeScript(STORE + script, ...args)
    const find = (css) => driver.findElement(By.css(css))
    const type = async (css, text) => typeInto(driver, await find(css), text)
    const click = async (css) => clickOn(driver, await find(css))
    const clickButton = async (label) =>
      clickOn(driver, await driver.findElement(By.xpath(`//button[normalize-space()='${label}']`)))
    const textOf = (css) => driver.executeScript('return document.querySelector(arguments[0])?.textContent.trim() ?? null', css)
    const shown = (css) => driver.executeScript('return document.querySelector(arguments[0])?.offsetParent != null', css)
    const flagged = (css) => driver.executeScript('return document.querySelector(arguments[0]).classList.contains("input-error")', css)
    const enabled = (css) => driver.executeScript('return !document.querySelector(arguments[0]).disabled', css)
    const screenshot = (what) => saveScreenshot(driver, `refused-${what}-${width}.png`)
    const redFields = () =>
      driver.executeScript(
        'return [...document.querySelectorAll("[data-role=game-panel] .input-error")].map((input) => input.dataset.role).sort()',
      )
    const buildStatus = '[data-part=build-status]'
    // The lines under a field of the config form, and the field's title.
    const reasonOf = (role) =>
      driver.executeScript(
        `const field = document.querySelector('[data-role=' + arguments[0] + ']');
         const line = (part) => field.closest('[data-field]').querySelector('[data-part=' + part + ']')?.textContent.trim() ?? null;
         return { line: line('field-problem'), title: field.title, ...(line('field-notice') && { notice: line('field-notice') }) };`,
        role,
      )

    const readingOf = (role) =>
      driver.executeScript(
        `return document.querySelector('[data-role=' + arguments[0] + ']').closest('[data-field]')
           .querySelector('[data-part=field-reading]')?.textContent.trim() ?? null`,
        role,
      )
    // Whether every line of a field's text is in view, without scrolling.
    const shownWhole = (role) =>
      driver.executeScript(
        `const field = document.querySelector('[data-role=' + arguments[0] + ']');
         return { wide: field.scrollWidth <= field.clientWidth, tall: field.scrollHeight <= field.clientHeight, text: field.value };`,
        role,
      )
    const MIXED = 'some commas have a blank after them and some do not, as thousands separators would; write no thousands separators (1000, not 1,000)'
    const DECIMAL_POINT = 'has a decimal point; chips and payouts are whole numbers, written without separators (1000, not 1.000)'
    const BLANKS = 'has blanks between numbers; separate entries with commas (500, 300) and write no thousands separators (1000, not 1 000)'
    const FOUR_PLAYERS = 'Read as 2 other players: 12500, 8750; 4 players left, OOP and IP included'

    it('shows the pot and the effective stack in the ICM tab, and refuses a stack or a list entry the tournament cannot have', async () => {
      for (const [slot, range] of RANGES.entries()) {
        await clickButton(slot === 0 ? 'OOP Range' : 'IP Range')
        await typeRangeText(driver, slot, range)
      }
      await clickButton('Run Solver')
      for (const name of ['Qs', 'Jh', '2h']) await click(`[data-part=board-selector] > div:first-child [data-card="${name}"]`)

      await clickButton('Config')
      await clickButton('ICM')
      await type('[data-role=starting-pot]', '20')
      await type('[data-role=effective-stack]', '2500')
      await type('[data-role=oop-stack-icm]', '2000')
      await type('[data-role=ip-stack-icm]', '3000')
      await type('[data-role=payouts]', '50, 30, abc, 20')
      await type('[data-role=stacks]', '2000')
      assert.deepEqual(await inPage('return [store("config").startingPot, store("config").effectiveStack]'), [20, 2500])
      assert.equal(await flagged('[data-role=effective-stack]'), true, 'a stack above the smaller ICM stack is flagged')
      assert.equal(await flagged('[data-role=payouts]'), true)
      await screenshot('icm-tab')

      await clickButton('Run Solver')
      assert.equal(await textOf(buildStatus), 'Payouts: abc is not a number')
      assert.equal(await enabled('[data-action=build-tree]'), false)
      await screenshot('icm-payouts')

      await clickButton('Config')
      await type('[data-role=payouts]', '50, 30, 20')
      await clickButton('Run Solver')
      assert.equal(await textOf(buildStatus), 'Effective stack must not exceed the smaller ICM stack (2000)')
      assert.equal(await enabled('[data-action=build-tree]'), false)
      await screenshot('icm-stack')

      await clickButton('Config')
      await type('[data-role=effective-stack]', '2000')
      assert.equal(await flagged('[data-role=effective-stack]'), false)
      await clickButton('Run Solver')
      await click('[data-action=build-tree]')
      await until(async () => (await textOf(buildStatus)) === 'Successfully built tree', 'the ICM build')
    })

    // A nine-place structure as a user types it: the fields show it whole.
    const NINE_PAYOUTS = '26000, 17000, 12000, 9000, 7000, 5500, 4200, 3100, 2300'
    const NINE_STACKS = '14800, 12500, 11000, 9200, 7600, 6100, 4800, 3300, 2100'
    const THOUSANDS = 'starts with 0; entries are separated by commas and take no thousands separators (1000, not 1,000)'
    const SHALLOW = 'Below the smaller ICM stack (4100): the tree stops at 100 chips, before all-in, while ICM pays as if the stacks were deeper'

    it('says why an ICM list is refused, shows a nine-place list whole, and notes a stack shallower than the tournament', async () => {
      await clickButton('Config')
      const cases = [
        ['payouts', '1,000, 500, 300', `Payouts: 000 ${THOUSANDS}`, 'thousands'],
        ['payouts', '50, -10', 'Payouts: -10 is negative', 'negative'],
        ['stacks', '150000, 90000', 'Stacks: 150000 must not exceed 15000', 'stack-limit'],
      ]
      for (const [role, text, message, name] of cases) {
        await type(`[data-role=${role}]`, text)
        assert.equal(await flagged(`[data-role=${role}]`), true, `${text} is refused`)
        assert.deepEqual(await reasonOf(role), { line: message, title: message }, `the reason ${text} is refused`)
        await screenshot(`icm-${name}`)
        await clickButton('Run Solver')
        assert.equal(await textOf(buildStatus), message)
        assert.equal(await enabled('[data-action=build-tree]'), false)
        await clickButton('Config')
        await type(`[data-role=${role}]`, role === 'payouts' ? '1000, 500, 300, 0' : '')
        assert.equal(await flagged(`[data-role=${role}]`), false, 'a lone 0 stays a place paid nothing')
      }

      // Every character of a nine-place list is in view, with room to spare.
      await type('[data-role=payouts]', NINE_PAYOUTS)
      await type('[data-role=stacks]', NINE_STACKS)
      for (const role of ['payouts', 'stacks']) {
        const text = role === 'payouts' ? NINE_PAYOUTS : NINE_STACKS
        assert.deepEqual(await shownWhole(role), { wide: true, tall: true, text }, `${role} shown whole`)
        assert.equal(await flagged(`[data-role=${role}]`), false)
      }
      assert.deepEqual(await inPage('return store("config").payoutsICM'), NINE_PAYOUTS.split(', ').map(Number))

      // Clear's effective stack under two deep tournament stacks: noted, not refused.
      await type('[data-role=oop-stack-icm]', '4100')
      await type('[data-role=ip-stack-icm]', '5300')
      await type('[data-role=effective-stack]', '100')
      assert.equal(await flagged('[data-role=effective-stack]'), false)
      assert.deepEqual(await reasonOf('effective-stack'), { line: null, title: '', notice: SHALLOW })
      await screenshot('icm-nine-places')
      await clickButton('Run Solver')
      assert.equal(await enabled('[data-action=build-tree]'), true, 'a notice refuses nothing')
      await clickButton('Config')
      await type('[data-role=effective-stack]', '4100')
      assert.deepEqual(await reasonOf('effective-stack'), { line: null, title: '' })

      // A cash field says its reason too.
      await clickButton('Cash')
      await type('[data-role=rake]', '101')
      assert.deepEqual(await reasonOf('rake'), { line: 'Rake must not exceed 100%', title: 'Rake must not exceed 100%' })
      await screenshot('cash-rake')
      await type('[data-role=rake]', '0')
      await clickButton('ICM')
    })

    it('flags in the ICM tab exactly what Build Tree refuses, and builds heads-up with Stacks left empty', async () => {
      await clickButton('Config')
      const refused = {
        'starting-pot': '20.5',
        'effective-stack': '50.5',
        'oop-stack-icm': '20000',
        payouts: '37.5, 25, 12.5',
        stacks: '2000, 0',
      }
      for (const [role, text] of Object.entries(refused)) await type(`[data-role=${role}]`, text)
      await screenshot('icm-fields')

      // Each repair takes away one red field and uncovers the next refusal.
      const repairs = [
        ['starting-pot', 'Starting pot must be an integer', '20'],
        ['effective-stack', 'Effective stack must be an integer', '1000'],
        ['oop-stack-icm', 'OOP stack ICM must not exceed 15000', '1000'],
        ['payouts', 'Payouts: 37.5 is not a whole number', '0, 0'],
        ['payouts', 'Payouts add up to 0: no place is paid', '70, 30'],
        ['stacks', 'Stacks: entry 2 is 0; list only the players who still have chips', ''],
      ]
      for (const [step, [role, message, repair]] of repairs.entries()) {
        const stillRed = [...new Set(repairs.slice(step).map(([field]) => field))].sort()
        assert.deepEqual(await redFields(), stillRed, `red before the repair of ${role}`)
        assert.deepEqual(await reasonOf(role), { line: message, title: message }, `the reason ${role} is red`)
        await clickButton('Run Solver')
        assert.equal(await textOf(buildStatus), message)
        assert.equal(await enabled('[data-action=build-tree]'), false)
        if (step === 3) await screenshot('icm-decimal-payouts')
        await clickButton('Config')
        await type(`[data-role=${role}]`, repair)
      }
      assert.deepEqual(await redFields(), [], 'an empty Stacks field is heads-up')
      assert.match(await textOf('[data-part=icm-note]'), /not counting the pot.*other players' stacks/s)
      await screenshot('icm-heads-up')

      // Heads-up, two places paid alike: both players are sure of the same prize.
      await type('[data-role=payouts]', '100, 100')
      assert.deepEqual(await redFields(), ['payouts'])
      await clickButton('Run Solver')
      assert.equal(await textOf(buildStatus), 'No prize money is contested: every remaining player is paid the same')
      assert.equal(await enabled('[data-action=build-tree]'), false)
      await screenshot('icm-nothing-contested')
      await clickButton('Config')
      await type('[data-role=payouts]', '70, 30')

      await clickButton('Run Solver')
      await recordSentMessages(driver)
      await click('[data-action=build-tree]')
      // the build's own game_init, whatever the status said before it
      const init = await until(
        async () => (await sentMessages(driver)).find((message) => message.cmd === 'game_init'),
        'the heads-up build to send game_init',
      )
      assert.deepEqual([init.payoutsIcm, init.stacksIcm, init.startingPot, init.effectiveStack], [[70, 30], [], 20, 1000])
      await until(async () => (await textOf(buildStatus)) === 'Successfully built tree', 'the heads-up build')
    })

    it('ends a build the native side refuses with its message, and builds again once mended', async () => {
      // a list that reached the game without the page's check, as a stale conversion would
      await inPage('store("config").payoutsICM = [37.5, 25, 12.5]')
      await click('[data-action=build-tree]')
      await until(async () => /^Error: .*37\.5/.test(await textOf(buildStatus)), 'the refusal to show')
      assert.equal(await shown('[data-action=solve]'), false)
      assert.equal(await enabled('[data-action=build-tree]'), true)
      await screenshot('native-refusal')

      await clickButton('Config')
      await type('[data-role=payouts]', '70, 30')
      await clickButton('Run Solver')
      await click('[data-action=build-tree]')
      await until(async () => (await textOf(buildStatus)) === 'Successfully built tree', 'the build once mended')
    })

    it('refuses thousands separators and decimal points with advice, and says what a list was read as', async () => {
      await clickButton('Config')
      const valid = { 'oop-stack-icm': '2000', 'ip-stack-icm': '3000', 'effective-stack': '2000', payouts: '50, 30, 20', stacks: '12500, 8750' }
      for (const [role, text] of Object.entries(valid)) await type(`[data-role=${role}]`, text)
      const refusals = [
        ['payouts', '2,750, 1,250, 750', `Payouts: ${MIXED}`],
        ['payouts', '1.000, 500, 300', `Payouts: 1.000 ${DECIMAL_POINT}`],
        ['payouts', '1 000, 500', `Payouts: 1 000 ${BLANKS}`],
        ['payouts', '000', 'Payouts: 000 starts with 0; entries are separated by commas and take no thousands separators (1000, not 1,000)'],
        ['stacks', '12,500, 8,750', `Stacks: ${MIXED}`],
        ['stacks', '12.000, 8.000', `Stacks: 12.000 ${DECIMAL_POINT}`],
        ['oop-stack-icm', '4.000', `OOP stack ICM: 4.000 ${DECIMAL_POINT}`],
        ['ip-stack-icm', '-5', 'IP stack ICM must be positive, not -5'],
      ]
      for (const [step, [role, text, message]] of refusals.entries()) {
        await type(`[data-role=${role}]`, text)
        assert.equal(await inPage('return document.querySelector(arguments[0]).value', `[data-role=${role}]`), text, 'the field keeps what was typed')
        assert.equal(await flagged(`[data-role=${role}]`), true, `${text} is refused`)
        assert.deepEqual(await reasonOf(role), { line: message, title: message }, `the reason ${text} is refused`)
        assert.equal(await readingOf(role), null, 'a refused text is not read')
        await screenshot(`icm-separators-${step}`)
        await clickButton('Run Solver')
        assert.equal(await textOf(buildStatus), message)
        assert.equal(await enabled('[data-action=build-tree]'), false)
        await clickButton('Config')
        await type(`[data-role=${role}]`, valid[role])
        assert.equal(await flagged(`[data-role=${role}]`), false)
      }

      // Written one way throughout, each list builds as it reads.
      const builds = [
        ['500,300,200', [500, 300, 200]],
        ['5,3,2', [5, 3, 2]],
        ['2750, 1250, 750', [2750, 1250, 750]],
      ]
      for (const [step, [payouts, read]] of builds.entries()) {
        await type('[data-role=payouts]', payouts)
        assert.deepEqual(await redFields(), [])
        assert.equal(await readingOf('payouts'), `Read as 3 places paid: ${read.join(', ')}`)
        assert.equal(await readingOf('stacks'), FOUR_PLAYERS)
        await screenshot(`icm-read-${step}`)
        await clickButton('Run Solver')
        await recordSentMessages(driver)
        await click('[data-action=build-tree]')
        const init = await until(
          async () => (await sentMessages(driver)).find((message) => message.cmd === 'game_init'),
          `the build paid ${payouts} to send game_init`,
        )
        assert.deepEqual([init.payoutsIcm, init.stacksIcm, init.oopStackIcm, init.ipStackIcm], [read, [12500, 8750], 2000, 3000])
        await until(async () => (await textOf(buildStatus)) === 'Successfully built tree', `the build paid ${payouts}`)
        await clickButton('Config')
      }
    })

    // A number input hands the page 4 for "4.000" and nothing for "4,000" or
    // "1 500": each must be refused for what was typed.
    const SEPARATED = (name, typed) => `${name}: ${typed} takes no thousands separators (1000, not 1${typed[1]}000)`
    it('refuses a pot or an effective stack typed with separators, says why, and builds once written plainly', async () => {
      await clickButton('Config')
      const refusals = [
        ['starting-pot', 'Starting pot'],
        ['effective-stack', 'Effective stack'],
      ].flatMap(([role, name]) => [
        [role, '4.000', `${name}: 4.000 ${DECIMAL_POINT}`],
        [role, '4,000', SEPARATED(name, '4,000')],
        [role, '1 500', SEPARATED(name, '1 500')],
      ])
      for (const [step, [role, text, message]] of refusals.entries()) {
        await type(`[data-role=${role}]`, text)
        assert.equal(await inPage('return document.querySelector(arguments[0]).value', `[data-role=${role}]`), text, 'the field keeps what was typed')
        assert.deepEqual(await redFields(), [role], `${text} is refused`)
        assert.deepEqual(await reasonOf(role), { line: message, title: message }, `the reason ${text} is refused`)
        await screenshot(`pot-stack-${step}`)
        await clickButton('Run Solver')
        assert.equal(await textOf(buildStatus), message)
        assert.equal(await enabled('[data-action=build-tree]'), false)
        await clickButton('Config')
        await type(`[data-role=${role}]`, role === 'starting-pot' ? '20' : '2000')
      }

      await type('[data-role=starting-pot]', '1500')
      await type('[data-role=effective-stack]', '1500')
      assert.deepEqual(await redFields(), [])
      await screenshot('pot-stack-written-plainly')
      await clickButton('Run Solver')
      await recordSentMessages(driver)
      await click('[data-action=build-tree]')
      const init = await until(
        async () => (await sentMessages(driver)).find((message) => message.cmd === 'game_init'),
        'the build of a 1500 pot to send game_init',
      )
      assert.deepEqual([init.startingPot, init.effectiveStack], [1500, 1500])
      await until(async () => (await textOf(buildStatus)) === 'Successfully built tree', 'the build of a 1500 pot')

      // The rake takes a decimal point, its cap decimals too, neither thousands.
      await clickButton('Config')
      await clickButton('Cash')
      const cash = [
        ['rake', '2,5', 'Rake: 2,5 is one number, with a point before decimals (2.5, not 2,5)', '2.5'],
        ['rake-cap', '4.000', 'Rake cap: 4.000 has a point before three digits, which may separate thousands; write no thousands separators (1000, not 1.000)', '1000'],
      ]
      for (const [role, text, message, advice] of cash) {
        await type(`[data-role=${role}]`, text)
        assert.deepEqual(await redFields(), [role], `${text} is refused`)
        assert.deepEqual(await reasonOf(role), { line: message, title: message })
        await screenshot(`cash-${role}`)
        await clickButton('Run Solver')
        assert.equal(await textOf(buildStatus), message)
        assert.equal(await enabled('[data-action=build-tree]'), false)
        await clickButton('Config')
        await type(`[data-role=${role}]`, advice)
        assert.deepEqual(await redFields(), [], `the advice ${advice} is taken`)
      }
      assert.deepEqual(await inPage('return [store("config").rakePercent, store("config").rakeCap]'), [2.5, 1000])
      await type('[data-role=rake]', '0')
      await type('[data-role=rake-cap]', '0')
      await clickButton('ICM')
      await type('[data-role=starting-pot]', '20')
      await type('[data-role=effective-stack]', '2000')
    })

    it('shows the longest lists whole: nine 5-digit stacks, nine 7-digit payouts, twenty players', async () => {
      const lists = [
        {
          name: 'nine',
          payouts: [9600000, 8700000, 7200000, 6000000, 5000000, 4500000, 3200000, 2100000, 1300000],
          stacks: [14800, 13500, 12100, 11000, 10900, 10500, 10400, 10200, 10100],
        },
        {
          // the most players ICM takes, each as deep as a stack may be, and
          // as many places paid, of the most digits the total leaves room for
          name: 'twenty',
          payouts: Array.from({ length: 20 }, (_, place) => 107000000 - place * 100000),
          stacks: Array(18).fill(15000),
        },
      ]
      for (const { name, payouts, stacks } of lists) {
        await type('[data-role=payouts]', payouts.join(', '))
        await type('[data-role=stacks]', stacks.join(', '))
        for (const [role, list] of [['payouts', payouts], ['stacks', stacks]]) {
          assert.deepEqual(await shownWhole(role), { wide: true, tall: true, text: list.join(', ') }, `${role} of ${name} shown whole`)
        }
        assert.deepEqual(await redFields(), [])
        assert.equal(await readingOf('stacks'), `Read as ${stacks.length} other players: ${stacks.join(', ')}; ${stacks.length + 2} players left, OOP and IP included`)
        assert.deepEqual(await inPage('return [store("config").payoutsICM, store("config").stacksICM]'), [payouts, stacks])
        for (const role of ['payouts', 'stacks']) {
          await driver.executeScript('document.querySelector(arguments[0]).scrollIntoView({ block: "center" })', `[data-role=${role}]`)
          await screenshot(`icm-longest-${name}-${role}`)
        }
      }
      await type('[data-role=stacks]', '')
    })

    it('refuses to prepare bunching tables while a fold-range text has an error', async () => {
      await clickButton('Config')
      await clickButton('Cash')
      await inPage('Object.assign(store("config"), { usingICM: false, startingPot: 100, effectiveStack: 200 })')
      await inPage('store("app").sideView = "bunching"')
      await click('[data-input=bunching-enabled]')
      const field = '[data-fold-slot="2"] [data-input=fold-range]'
      await type(field, '22+,A2s+')
      await until(async () => !(await textOf('[data-fold-slot="2"] [data-part=fold-range-count]')).startsWith('0.0'), 'the fold range')
      assert.equal(await enabled('[data-action=run-bunching]'), true)

      // the slot keeps 22+,A2s+ while its field shows the refused text
      await type(field, '22+,A2s+,KZ')
      await until(() => shown('[data-fold-slot="2"] [data-part=fold-range-error]'), 'the error under the field')
      assert.equal(await flagged(field), true)
      assert.equal(await textOf('[data-part=bunching-refused]'), 'Fold Range 1: its text has an error and is not the range in use')
      assert.equal(await enabled('[data-action=run-bunching]'), false)
      await screenshot('fold-range')

      await type(field, '22+,A2s+,KQs')
      await until(async () => !(await shown('[data-part=bunching-refused]')), 'the note to go')
      assert.equal(await enabled('[data-action=run-bunching]'), true)
      await click('[data-input=bunching-enabled]')
    })

    it('counts turning bunching on after a solve as a change of the inputs', async () => {
      await inPage('store("app").sideView = "run-solver"')
      for (const name of ['8d', '7c']) await click(`[data-part=board-selector] > div:first-child [data-card="${name}"]`)
      await inPage('Object.assign(store("config"), { oopRiverBet: "50", ipRiverBet: "75" })')
      await click('[data-action=build-tree]')
      await until(() => shown('[data-action=solve]'), 'the build', 30_000)
      await click('[data-action=solve]')
      await until(() => shown('[data-action=strategy]'), 'the solve', 120_000)
      assert.equal(await shown('[data-part=inputs-changed]'), false)

      await inPage('store("app").sideView = "bunching"')
      await click('[data-input=bunching-enabled]')
      await inPage('store("app").sideView = "run-solver"')
      assert.equal(await shown('[data-part=inputs-changed]'), true)
      await screenshot('bunching-turned-on')
      await inPage('store("app").sideView = "bunching"')
      await click('[data-input=bunching-enabled]')
      await inPage('store("app").sideView = "run-solver"')
      assert.equal(await shown('[data-part=inputs-changed]'), false, 'turned off again: the inputs of the solve')
    })
  })
}
