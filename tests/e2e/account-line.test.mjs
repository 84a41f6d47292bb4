// The lines that name the signed-in account, on the navigation bar and the
// account screen, with e-mail claims made to read as player@varnel.example:
// look-alike letters in the domain and before the "@", blank letters, foreign
// spaces and combining marks, and addresses of 300 and 2,000 characters. At
// 1200 x 800 and 1366 x 768 each line stays one line inside its bar or card,
// shows what hides as escapes and a foreign domain in punycode with the end of
// the domain in sight, and the longest leaves the range editor below the bar
// its clicks. Screenshots: account-line-<claim>-<width>.png.
import assert from 'node:assert/strict'
import { before, describe, it } from 'node:test'
import { By, callCommand, clickOn, recordOpenedLinks, saveScreenshot, until, windowForTests } from './harness.mjs'

// Each claim with what its shown address must hold and the end of its domain.
const CLAIMS = [
  { name: 'cyrillic-a', email: 'player@v\u0430rnel.example', holds: ['player@xn--vrnel-'], end: '.example' },
  { name: 'cyrillic-palochka', email: 'player@varne\u04CF.example', holds: ['player@xn--varne-'], end: '.example' },
  { name: 'cyrillic-a-local-part', email: 'pl\u0430yer@varnel.example', holds: ['pl\\u{430}yer@varnel.example'], end: 'varnel.example' },
  { name: 'math-p-local-part', email: '\u{1D5C9}layer@varnel.example', holds: ['\\u{1D5C9}layer@varnel.example'], end: 'varnel.example' },
  {
    name: 'blank-letters',
    email: 'player\u2800@varnel.example\u3164\u3164.attacker.example',
    holds: ['player\\u{2800}@varnel.xn--example-'],
    end: '.attacker.example',
  },
  {
    name: 'em-spaces',
    email: `player@varnel.example${'\u2003'.repeat(40)}.attacker.example`,
    holds: ['player@varnel.xn--example-'],
    end: '.attacker.example',
  },
  {
    name: 'no-break-spaces',
    email: `player@varnel.example${'\u00A0'.repeat(40)}.attacker.example`,
    holds: ['player@varnel.xn--example-'],
    end: '.attacker.example',
  },
  {
    name: 'combining-marks',
    email: 'pla\u0323yer@varnel.exa\u0323mple',
    holds: ['pla\\u{323}yer@varnel.xn--example-'],
    end: 'varnel.xn--example-noe',
  },
  { name: '300-characters', email: `${'player.'.repeat(40)}${'x'.repeat(5)}@varnel.example.attacker.example`, holds: ['player.player.'], end: '.attacker.example' },
  {
    name: '2000-characters',
    email: `${'player'.repeat(150)}@varnel.example.${'a'.repeat(1080)}.attacker.example`,
    holds: ['playerplayer', 'aaaa'],
    end: '.attacker.example',
  },
]

// Where the line `arguments[0]` lies in the box it belongs to, `arguments[1]`
// (an ancestor): its text, its height, whether all of its text lies inside
// that box top to bottom and on one line, whether its last `arguments[2]`
// characters are drawn where the user sees them (inside every box around them
// that clips, none of which is cut itself, and on top), and whether every
// button of the bar is in the window.
const LINE_FACTS = `
  const [selector, frameSelector, endLength] = arguments;
  const line = document.querySelector(selector);
  if (!line || line.offsetParent === null) return null;
  const frame = line.closest(frameSelector).getBoundingClientRect();
  const box = line.getBoundingClientRect();
  const tops = [];
  const characters = [];
  let textInside = true;
  const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const range = document.createRange();
    range.selectNodeContents(node);
    for (const rect of range.getClientRects()) {
      tops.push(rect.top);
      if (rect.top < frame.top || rect.bottom > frame.bottom) textInside = false;
    }
    for (let i = 0; i < node.length; i++) if (node.data[i].trim()) characters.push([node, i]);
  }
  const clips = (e) => /hidden|clip/.test(getComputedStyle(e).overflowX + getComputedStyle(e).overflowY);
  const shown = ([node, i]) => {
    const range = document.createRange();
    range.setStart(node, i);
    range.setEnd(node, i + 1);
    const r = range.getBoundingClientRect();
    if (r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight) return false;
    for (let e = node.parentElement; e; e = e.parentElement) {
      if (!clips(e)) continue;
      const b = e.getBoundingClientRect();
      if (r.left < b.left - 0.5 || r.right > b.right + 0.5 || r.top < b.top - 0.5 || r.bottom > b.bottom + 0.5) return false;
      if (line.contains(e) && e.scrollWidth > e.clientWidth + 1) return false;
    }
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return !!hit && line.contains(hit);
  };
  return {
    text: line.textContent.trim(),
    title: line.title,
    height: box.height,
    textInside,
    // the fonts of the address and of its label may set their text a pixel or two apart
    oneLine: Math.max(...tops) - Math.min(...tops) < box.height / 2,
    boxInside: box.left >= frame.left && box.right <= frame.right && box.top >= frame.top && box.bottom <= frame.bottom,
    endShown: characters.length >= endLength && characters.slice(-endLength).every(shown),
    buttonsInWindow: [...document.querySelectorAll('nav button')].every((b) => {
      const r = b.getBoundingClientRect();
      return r.left >= 0 && r.right <= innerWidth && r.top >= 0 && r.bottom <= 40;
    }),
  }`

// Which cells of the open range editor are not what is drawn at their middle.
const COVERED_CELLS = `
  return [...document.querySelectorAll('[data-range-slot="0"] [data-cell]')]
    .filter((cell) => {
      const r = cell.getBoundingClientRect();
      return !cell.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
    })
    .map((cell) => cell.dataset.cell)`

// A press, release and click on whatever is drawn at the middle of the cell,
// as the user's click there would reach it.
const CLICK_AT_CELL = `
  const r = document.querySelector(arguments[0]).getBoundingClientRect();
  const x = r.left + r.width / 2, y = r.top + r.height / 2;
  const target = document.elementFromPoint(x, y);
  for (const type of ['mousedown', 'mouseup', 'click'])
    target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, view: window, clientX: x, clientY: y, buttons: 1 }));`

for (const [width, height] of [
  [1200, 800],
  [1366, 768],
]) {
  describe(`the account line at ${width} x ${height} with e-mail claims made to pass for another account`, () => {
    // The window's smallest size is 1200 x 800: a laptop's 768 rows need a screen of their own.
    const session = windowForTests({ screen: height < 800 ? [width, height] : undefined, prepareHome: recordOpenedLinks })
    let driver
    before(async () => {
      ;({ driver } = session)
      await driver.manage().window().setRect({ width, height })
      await until(() => driver.executeScript(`return innerWidth === ${width} && innerHeight === ${height}`), `the window at ${width} x ${height}`)
    })

    // A token of an account with the claim, as the identity provider would sign it.
    async function tokenFor(email) {
      const reply = await fetch(`${session.fakes.env.VARNEL_FAKE_SERVER}/fake-identity/token`, {
        method: 'POST',
        body: JSON.stringify(email),
      })
      assert.equal(reply.status, 200)
      return reply.text()
    }

    const button = (xpath) => driver.findElement(By.xpath(xpath))
    // Signs in as the claim's account: the sign-in page hands the token to the
    // local sign-in server, which passes it to the page as this event.
    async function signInAs(email, first) {
      if (first) {
        await clickOn(driver, await button("//nav//button[normalize-space()='Sign In']"))
      } else {
        await clickOn(driver, await button("//button[normalize-space()='Sign Out']"))
        await clickOn(driver, await button("//button[@data-action='sign-in']"))
      }
      await driver.executeScript(
        `window.webkit.messageHandlers.varnel.postMessage(JSON.stringify({
           cmd: 'shell:emit', event: 'auth-callback', payload: arguments[0], callback: 1, error: 2 }))`,
        await tokenFor(email),
      )
    }

    // The facts of a line, with its address: its text after `label`.
    async function facts(line, frame, label, end) {
      const found = await driver.executeScript(LINE_FACTS, line, frame, end.length)
      return found && { ...found, address: found.text.slice(label.length) }
    }

    function assertFits(found, what, { label, height, end }) {
      assert.ok(found, `${what}: shown`)
      assert.ok(found.text.startsWith(label), `${what}: "${found.text.slice(0, 100)}" begins with "${label}"`)
      assert.equal(found.title, `${label}${found.address}`, `${what}: the whole address on hover`)
      assert.deepEqual(
        { height: found.height, oneLine: found.oneLine, textInside: found.textInside, boxInside: found.boxInside },
        { height, oneLine: true, textInside: true, boxInside: true },
        `${what}: one line inside its box`,
      )
      assert.ok(found.endShown, `${what}: the end of the domain, "${end}", in sight`)
    }

    it('keeps each claim one line inside the bar and the account card, escaped, in punycode, its domain\'s end in sight', async () => {
      let previous = null
      for (const [i, claim] of CLAIMS.entries()) {
        await signInAs(claim.email, i === 0)
        const navLine = await until(async () => {
          const found = await facts('nav [data-field=signed-in-as]', 'nav', 'Signed in as ', claim.end)
          return found && found.address !== previous && found
        }, `the bar to name the account of ${claim.name}`)
        previous = navLine.address
        assertFits(navLine, `the bar, ${claim.name}`, { label: 'Signed in as ', height: 20, end: claim.end })
        assert.ok(navLine.buttonsInWindow, `the bar's buttons in the window, ${claim.name}`)
        for (const text of claim.holds) assert.ok(navLine.address.includes(text), `${claim.name}: "${navLine.address.slice(0, 200)}" holds "${text}"`)
        assert.ok(navLine.address.endsWith(claim.end), `${claim.name}: "${navLine.address.slice(-200)}" ends in "${claim.end}"`)
        assert.match(navLine.address, /^[ -~]*$/, `${claim.name}: nothing but printable ASCII`)
        await clickOn(driver, await button("//nav//button[normalize-space()='Account']"))
        const card = await facts('section[data-screen=account] [data-field=email]', 'div', '', claim.end)
        assertFits(card, `the account card, ${claim.name}`, { label: '', height: 28, end: claim.end })
        assert.equal(card.address, navLine.address, `the account card, ${claim.name}: the same address`)
        await saveScreenshot(driver, `account-line-${claim.name}-${width}.png`)
      }
    })

    it('leaves the range editor under the bar its clicks with a 2,000-character address', async () => {
      const line = await facts('nav [data-field=signed-in-as]', 'nav', 'Signed in as ', '')
      assert.ok(line.address.length > 2000, 'the longest claim is the one signed in')
      await clickOn(driver, await button("//nav//button[normalize-space()='Solve']"))
      await until(
        () => driver.executeScript(`return document.querySelector('[data-range-slot="0"] [data-cell="AA"]')?.offsetParent != null`),
        'the range editor',
      )
      assert.deepEqual(await driver.executeScript(COVERED_CELLS), [], 'cells covered')
      // the cells of the top row lie under the bar; the one below the line is the likeliest to be covered
      const cell = await driver.executeScript(`
        const line = document.querySelector('nav [data-field=signed-in-as]').getBoundingClientRect();
        const middle = line.left + line.width / 2;
        const row = [...document.querySelectorAll('[data-range-slot="0"] [data-cell]')].slice(0, 13);
        const distance = (c) => Math.abs(c.getBoundingClientRect().left + c.getBoundingClientRect().width / 2 - middle);
        return row.reduce((a, b) => (distance(b) < distance(a) ? b : a)).dataset.cell`)
      await driver.executeScript(CLICK_AT_CELL, `[data-range-slot="0"] [data-cell="${cell}"]`)
      await until(async () => (await callCommand(driver, { cmd: 'range_to_string', player: 0 })).value.includes(cell), `${cell} taken`)
      await saveScreenshot(driver, `account-line-range-editor-${width}.png`)
    })
  })
}
