// Every screen at the window's minimum size, 1200 x 800: a river spot solved
// for the results (in both layouts), a trainer hand dealt, the preflop viewer
// and drill, the settings screens and the account; and on a 1366 x 768 laptop
// screen, the window's size, the bunching and run-solver screens, the
// results of a river spot solved with bunching and the bunching screen once
// its tables are out of date. Each is saved as
// <prefix>-<screen>.png and checked for what a user could not reach or read: a
// page that scrolls, an element cut off where no scrolling reaches it, a text
// clipped by its box, under a scroll bar or drawn under another.
import assert from 'node:assert/strict'
import { before, describe, it } from 'node:test'
import {
  By,
  clickOn,
  recordOpenedLinks,
  saveScreenshot,
  typeInto,
  typeRangeText,
  until,
  windowForTests,
} from './harness.mjs'

const WIDTH = 1200
const HEIGHT = 800

const STORE = `document.getElementById('app').__vue_app__.config.globalProperties.$pinia`

// The faults of what `root` shows in the window, as readable lines:
// - "the page scrolls": the page around `root` is larger than the window;
// - "cut off": the element begins before the start of its scrolling box (or of
//   the page), where no scrolling reaches;
// - "clipped": a text's box, or a box around it that does not scroll, is too
//   small for it and hides the rest;
// - "under a scroll bar": a text lies where the window draws a scroll bar;
// - "covered": a point of a text in the window belongs to another element drawn
//   over it.
const FIT_FAULTS = `
  const root = document.querySelector(arguments[0]);
  if (!root) return ['no element ' + arguments[0]];
  const faults = [];
  for (let page = root.parentElement; page; page = page.parentElement) {
    if (!/auto|scroll/.test(getComputedStyle(page).overflowY)) continue;
    const taller = page.scrollHeight - page.clientHeight, wider = page.scrollWidth - page.clientWidth;
    if (taller > 1 || wider > 1) faults.push('the page scrolls: ' + taller + ' px taller and ' + wider + ' px wider than the window');
    break;
  }
  const label = (e) => {
    const data = Object.entries(e.dataset ?? {}).map(([k, v]) => k + '=' + v).join(',');
    return e.tagName.toLowerCase() + (data ? '[' + data + ']' : '') + ' "' + (e.innerText ?? '').trim().slice(0, 40).replace(/\\s+/g, ' ') + '"';
  };
  const scrolls = (e) => /auto|scroll/.test(getComputedStyle(e).overflowX + getComputedStyle(e).overflowY);
  const ownText = (e) => [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
  for (const e of [root, ...root.querySelectorAll('*')]) {
    const box = e.getBoundingClientRect();
    if (box.width === 0 || box.height === 0 || getComputedStyle(e).visibility === 'hidden') continue;
    let scroller = e.parentElement;
    while (scroller && !scrolls(scroller)) scroller = scroller.parentElement;
    const start = scroller
      ? { left: scroller.getBoundingClientRect().left - scroller.scrollLeft, top: scroller.getBoundingClientRect().top - scroller.scrollTop }
      : { left: -window.scrollX, top: -window.scrollY };
    if (box.left < start.left - 1 || box.top < start.top - 1) faults.push('cut off: ' + label(e));
    const style = getComputedStyle(e);
    if (ownText(e) && style.overflowX !== 'visible' && e.scrollWidth > e.clientWidth + 1) faults.push('clipped: ' + label(e));
  }
  // Whether (x, y) lies inside every scrolling box around \`e\`: what is
  // scrolled out of view is not drawn there.
  const inView = (e, x, y) => {
    for (let box = e.parentElement; box; box = box.parentElement) {
      if (!scrolls(box)) continue;
      const edge = box.getBoundingClientRect();
      if (x < edge.left || x > edge.left + box.clientWidth || y < edge.top || y > edge.top + box.clientHeight) return false;
    }
    return true;
  };
  // The window draws a box's scroll bars over the bottom and the right edge
  // of its padding box, without taking room for them: a text there lies
  // under the bar.
  const BAR = 10;
  const boxes = [root, ...root.querySelectorAll('*')];
  const sideways = boxes
    .filter((e) => /auto|scroll/.test(getComputedStyle(e).overflowX) && e.scrollWidth > e.clientWidth + 1)
    .filter((e) => e.offsetHeight - e.clientHeight - e.clientTop - parseFloat(getComputedStyle(e).borderBottomWidth) < 1)
    .map((e) => {
      const edge = e.getBoundingClientRect();
      const bottom = edge.top + e.clientTop + e.clientHeight;
      return { box: e, left: edge.left + e.clientLeft, right: edge.left + e.clientLeft + e.clientWidth, top: bottom - BAR, bottom };
    });
  const upright = boxes
    .filter((e) => /auto|scroll/.test(getComputedStyle(e).overflowY) && e.scrollHeight > e.clientHeight + 1)
    .filter((e) => e.offsetWidth - e.clientWidth - e.clientLeft - parseFloat(getComputedStyle(e).borderRightWidth) < 1)
    .map((e) => {
      const edge = e.getBoundingClientRect();
      const right = edge.left + e.clientLeft + e.clientWidth;
      return { box: e, left: right - BAR, right, top: edge.top + e.clientTop, bottom: edge.top + e.clientTop + e.clientHeight };
    });
  const barBands = [...sideways, ...upright];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.textContent.trim()) continue;
    const owner = node.parentElement;
    const range = document.createRange();
    range.selectNodeContents(node);
    for (const rect of range.getClientRects()) {
      for (let box = owner; box && box !== document.body; box = box.parentElement) {
        const style = getComputedStyle(box);
        if (!/hidden|clip/.test(style.overflowX + style.overflowY)) continue;
        const edge = box.getBoundingClientRect();
        if (rect.left < edge.left - 1 || rect.right > edge.right + 1 || rect.top < edge.top - 1 || rect.bottom > edge.bottom + 1) {
          faults.push('clipped: ' + label(owner) + ' by ' + label(box));
          break;
        }
      }
      for (const band of barBands) {
        if (!band.box.contains(owner) || rect.bottom <= band.top || rect.top >= band.bottom) continue;
        if (rect.right <= band.left || rect.left >= band.right) continue;
        const x = (Math.max(rect.left, band.left) + Math.min(rect.right, band.right)) / 2;
        const y = (Math.max(rect.top, band.top) + Math.min(rect.bottom, band.bottom)) / 2;
        if (inView(owner, x, y)) faults.push('under a scroll bar: ' + label(owner));
      }
      for (const share of [0.2, 0.5, 0.8]) {
        const x = rect.left + rect.width * share, y = rect.top + rect.height / 2;
        if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight || !inView(owner, x, y)) continue;
        const top = document.elementFromPoint(x, y);
        if (!top || top.contains(owner) || owner.contains(top)) continue;
        // Another text there, or a painted box: a faint watermark is no fault.
        const textOfTop = [...top.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
        const textThere = textOfTop.some((n) => {
          const r = document.createRange();
          r.selectNodeContents(n);
          return [...r.getClientRects()].some((b) => x >= b.left && x <= b.right && y >= b.top && y <= b.bottom);
        });
        const painted = /^rgb\(|, 1\)$/.test(getComputedStyle(top).backgroundColor);
        const faint = Number(getComputedStyle(top).opacity) <= 0.5;
        if ((textThere || painted) && !faint) {
          faults.push('covered: ' + label(owner) + ' under ' + label(top));
          break;
        }
      }
    }
  }
  return [...new Set(faults)];`

// The page's store, clicks on what a user sees, and the fit check of the
// screens, for the window of `session.driver`; screenshots are saved as
// <prefix>-<screen>.png.
function windowTools(session, prefix, size) {
  const driver = () => session.driver
  const inStore = (script, ...args) => driver().executeScript(`const pinia = ${STORE}; ${script}`, ...args)
  const setApp = (patch) => inStore('Object.assign(pinia.state.value.app, arguments[0])', patch)
  const find = (css) => driver().findElement(By.css(css))
  const click = async (css) => clickOn(driver(), await find(css))
  // Clicks the enabled, visible button whose text is `text`.
  async function clickButton(text, scope = 'button') {
    const button = await until(
      () =>
        driver().executeScript(
          `return [...document.querySelectorAll(arguments[1])]
             .find((b) => b.offsetParent !== null && b.innerText.trim() === arguments[0] && !b.disabled) ?? null`,
          text,
          scope,
        ),
      `an enabled, visible button "${text}"`,
    )
    await clickOn(driver(), button)
  }
  const shows = (css) => driver().executeScript(`return document.querySelector(arguments[0])?.offsetParent != null`, css)

  // Saves the screen as it is and keeps what keeps `root` from fitting.
  let faults = []
  async function check(screen, root) {
    await driver().executeScript('for (const e of document.querySelectorAll("*")) if (e.scrollTop) e.scrollTop = 0')
    await saveScreenshot(driver(), `${prefix}-${screen}.png`)
    for (const fault of await driver().executeScript(FIT_FAULTS, root)) faults.push(`${screen}: ${fault}`)
  }
  // Every screen a test visited fits.
  function assertFits() {
    const found = faults
    faults = []
    assert.deepEqual(found, [], `at ${size}`)
  }

  // Both players' ranges typed into their editors, each checked (as
  // <prefix>-oop-range and -ip-range) once the native slot took it.
  async function typeRanges(ranges) {
    for (const [slot, range] of ranges.entries()) {
      await clickButton(slot === 0 ? 'OOP Range' : 'IP Range')
      await typeRangeText(driver(), slot, range)
      await check(slot === 0 ? 'oop-range' : 'ip-range', screen('solver'))
    }
  }

  async function pickBoard(board) {
    await clickButton('Run Solver')
    for (const name of board) await click(`[data-part=board-selector] > div:first-child [data-card="${name}"]`)
  }

  // The tree built and solved to 0.5 % (as the run-solver check), then the
  // results of the root (as the results check).
  async function solveAndShowResults() {
    await clickButton('Run Solver')
    await click('[data-action=build-tree]')
    await until(() => shows('[data-input=target]'), 'the build', 30_000)
    await typeInto(driver(), await find('[data-input=target]'), '0.5')
    await click('[data-action=solve]')
    await until(() => shows('[data-action=strategy]'), 'the solve', 300_000)
    await check('run-solver', screen('solver'))
    await click('[data-action=strategy]')
    await until(() => shows('[data-result-viewer] [data-spot-index]'), 'the results')
    await check('results', screen('results'))
  }

  // A trainer hand dealt and its range viewer opened (as trainer-ranges).
  async function checkTrainerRanges() {
    await clickButton('Train', 'nav button')
    await until(() => shows('[data-trainer-config]'), 'the trainer configuration')
    await check('trainer-settings', screen('trainer'))
    await clickButton('Start')
    await until(() => shows('[data-action-name]'), 'a decision of the hero')
    await check('trainer-hand', screen('trainer'))
    await clickButton('View Ranges')
    await until(() => shows('[data-range-viewer]'), 'the range viewer')
    // The widest value a cell shows, a full cell's "100.0", in the first cell
    // with a value: the dealt hand may have none.
    await driver().executeScript(
      `const text = document.querySelector('[data-range-viewer] [data-cell-text]');
       text.firstChild.textContent = '100';
       text.querySelector('.decimals').textContent = '.0';`,
    )
    await check('trainer-ranges', '[data-range-modal]')
    await click('[data-action="close-ranges"]')
    await clickButton('Stop')
    await until(() => shows('[data-trainer-config]'), 'the configuration after Stop')
  }

  return { inStore, setApp, find, click, clickButton, shows, check, assertFits, typeRanges, pickBoard, solveAndShowResults, checkTrainerRanges }
}

const screen = (name) => `section[data-screen="${name}"]`
const RIVER_RANGES = ['AA-99,AKs-ATs,KQs,AKo-AJo,KQo', 'QQ-22,AQs-A2s,KQs-K9s,QJs,JTs,T9s,AQo-ATo,KQo']
const RIVER_CONFIG = { startingPot: 100, effectiveStack: 200, oopRiverBet: '50, 100', ipRiverBet: '75', oopRiverRaise: '60', ipRiverRaise: '60' }
const RIVER_BOARD = ['Qs', 'Jh', '2h', '8d', '7c']
const BUNCHING_FOLD_RANGE = '22+,A2s+,K9s+,ATo+'

describe('every screen at the minimum window size', () => {
  // Sign In opens its page in the home's link recorder, not in a browser.
  const session = windowForTests({ prepareHome: recordOpenedLinks })
  let driver
  const { inStore, setApp, click, clickButton, shows, check, assertFits, typeRanges, pickBoard, solveAndShowResults, checkTrainerRanges } =
    windowTools(session, 'min-size', `${WIDTH} x ${HEIGHT}`)

  before(async () => {
    ;({ driver } = session)
    await driver.manage().window().setRect({ width: WIDTH, height: HEIGHT })
    await until(
      () => driver.executeScript(`return innerWidth === ${WIDTH} && innerHeight === ${HEIGHT}`),
      `the window at ${WIDTH} x ${HEIGHT}`,
    )
  })

  it('fits the solver screens, and the results of a solved river spot', async () => {
    await typeRanges(RIVER_RANGES)
    await inStore(`Object.assign(pinia._s.get('config'), arguments[0])`, RIVER_CONFIG)
    await clickButton('Config')
    await check('tree-config', screen('solver'))
    await clickButton('ICM')
    await check('tree-config-icm', screen('solver'))
    await clickButton('Cash')

    await setApp({ sideView: 'bunching' })
    await check('bunching', screen('solver'))

    await pickBoard(RIVER_BOARD)
    await solveAndShowResults()
    // The ranges view leaves the detail panel the narrower side: the
    // combinations' tiles with a line per action.
    await click('[data-switch=mode]')
    await until(() => shows('[data-layout=ranges] [data-tile=filled]'), 'the ranges view')
    await check('results-ranges', screen('results'))
    assertFits()
  })

  it('fits the trainer before and during a hand, and its range viewer', async () => {
    await checkTrainerRanges()
    assertFits()
  })

  it('fits the preflop viewer and the preflop drill', async () => {
    await clickButton('Preflop', 'nav button')
    await click('[data-preflop-viewer] [data-choice="BTN"]')
    await click('[data-preflop-viewer] [data-choice="BB"]')
    await until(() => shows('[data-preflop-viewer] [data-range]'), 'the button\'s charts')
    await click('[data-preflop-viewer] [data-range]:last-of-type')
    await check('preflop-viewer', screen('preflop'))

    await clickButton('Train', 'nav button')
    await driver.executeScript(
      `[...document.querySelectorAll('[data-setting="Training Spot"] button')].find((b) => b.innerText.trim() === 'Preflop').click()`,
    )
    await clickButton('Start')
    await until(() => shows('[data-action-name]'), 'a drill decision')
    await check('preflop-drill', screen('trainer'))
    await clickButton('Stop')
    assertFits()
  })

  it('fits the settings screens', async () => {
    await clickButton('Settings', 'nav button')
    for (const [tab, name] of [
      ['Stats', 'stats'],
      ['Hotkeys', 'hotkeys'],
      ['Appearance', 'appearance'],
      ['History', 'history'],
      ['Advanced Stats', 'advanced'],
    ]) {
      await clickButton(tab)
      await check(`settings-${name}`, screen('stats'))
    }
    assertFits()
  })

  it('fits the account once signed in, and the status screens', async () => {
    // Sign In opens the sign-in page; it hands the token to the local sign-in
    // server, which passes it to the page as this event.
    await clickButton('Sign In', 'nav button')
    await driver.executeScript(
      `window.webkit.messageHandlers.varnel.postMessage(JSON.stringify({
         cmd: 'shell:emit', event: 'auth-callback', payload: arguments[0], callback: 1, error: 2 }))`,
      session.fakes.userToken,
    )
    await clickButton('Account', 'nav button')
    await until(
      () => driver.executeScript(`return document.querySelector('${screen('account')} [data-field=email]')?.textContent.trim() === 'player@varnel.example'`),
      'the account of the signed-in user',
    )
    await check('account', screen('account'))
    for (const name of ['offline', 'update']) {
      await setApp({ navView: name })
      await check(name, screen(name))
    }
    assertFits()
  })
})

describe('the window on a 1366 x 768 laptop screen', () => {
  const session = windowForTests({ screen: [1366, 768] })
  let driver
  before(() => ({ driver } = session))
  const { inStore, setApp, click, clickButton, check, assertFits, typeRanges, pickBoard, solveAndShowResults, checkTrainerRanges } =
    windowTools(session, 'laptop', '1366 x 768')

  // A bunching solve's normalizers are counts of the deals left by the folded
  // players' ranges: numbers of six digits and more in the results table.
  it('fits the results of a river spot solved with bunching, and the trainer\'s range viewer', async () => {
    await typeRanges(RIVER_RANGES)
    await inStore(`Object.assign(pinia._s.get('config'), arguments[0])`, RIVER_CONFIG)
    await pickBoard(RIVER_BOARD)
    await setApp({ sideView: 'bunching' })
    await click('[data-input=bunching-enabled]')
    await typeInto(driver, await driver.findElement(By.css('[data-fold-slot="2"] [data-input=fold-range]')), BUNCHING_FOLD_RANGE)
    await until(() => inStore(`return pinia._s.get('app').ranges[2].some((weight) => weight > 0)`), 'the fold range')
    await clickButton('Run Precomputation')
    await until(
      () => driver.executeScript(`return /Bunching data ready!/.test(document.querySelector('[data-part=bunching-status]').textContent)`),
      'the bunching tables',
      300_000,
    )
    await check('bunching', screen('solver'))
    await solveAndShowResults()
    const norms = await driver.executeScript(
      `return [...document.querySelectorAll('[data-column=normalizer]')].map((cell) => cell.textContent.trim())`,
    )
    assert.ok(norms.some((norm) => norm.length >= 7), `normalizers of a bunching solve: ${norms.slice(0, 5)}`)

    // A fold range edited after the precomputation: the status says the
    // tables are out of date, its longest text.
    await setApp({ navView: 'solver', sideView: 'bunching' })
    await typeInto(driver, await driver.findElement(By.css('[data-fold-slot="2"] [data-input=fold-range]')), 'AA')
    await until(
      () => driver.executeScript(`return /Out of date/.test(document.querySelector('[data-part=bunching-status]').textContent)`),
      'the out-of-date status',
    )
    await check('bunching-out-of-date', screen('solver'))
    await checkTrainerRanges()
    assertFits()
  })

  it('opens no larger than the screen, and shrinks to its height but not below its minimum width', async () => {
    const size = () => driver.executeScript('return [innerWidth, innerHeight]')
    assert.deepEqual(await size(), [1366, 768])
    await saveScreenshot(driver, 'laptop-screen.png')
    await driver.manage().window().setRect({ width: 1000, height: 700 })
    await until(async () => (await size())[0] < 1366, 'the window to shrink')
    assert.deepEqual(await size(), [1200, 768])
  })
})
