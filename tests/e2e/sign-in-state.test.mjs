// The stored sign-in in the real window, at 1200 x 800 and 1366 x 768: every
// start with a stored valid token shows the account in the bar and on the
// account screen, also when the identity provider's key set comes late and the
// start-up's checks are under way together; and a sign-out whose token file
// cannot be removed ends the session and says, where the user looks, that the
// next start signs in again, and why. Screenshots:
// sign-in-state-start-<n>-<width>.png, sign-out-refused-<screen>-<width>.png.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { chmodSync, existsSync } from 'node:fs'
import { dirname } from 'node:path'
import { after, before, describe, it } from 'node:test'
import {
  By,
  callCommand,
  clickOn,
  launch,
  makeHome,
  PAGE_SHOWN,
  recordOpenedLinks,
  saveScreenshot,
  shownText,
  startFakes,
  startScreen,
  storeToken,
  until,
  waitFor,
} from './harness.mjs'

const STARTS = 5
// Long enough that the start-up's checks wait for the key set together.
const SLOW_KEY_SET_MS = 3000
// A start waits for the key set on top of starting the window.
const SIGNED_IN_TIMEOUT_MS = 60_000
const ACCOUNT = 'player@varnel.example'

const visibleNavButtons = (driver) =>
  driver.executeScript(
    `return [...document.querySelectorAll('nav button')].filter((b) => b.offsetParent !== null).map((b) => b.innerText.trim())`,
  )

async function clickButton(driver, xpath) {
  await clickOn(driver, await driver.findElement(By.xpath(xpath)))
}

// Makes `dir` refuse the removal of what it holds, until the answered undo
// runs: mode 0555 for a user, a read-only mount over it for root, whom no mode
// stops. Answers null when neither is possible here.
function refuseRemoval(dir) {
  if (process.getuid() !== 0) {
    chmodSync(dir, 0o555)
    return () => chmodSync(dir, 0o700)
  }
  try {
    execFileSync('mount', ['--bind', dir, dir], { stdio: 'ignore' })
  } catch {
    return null
  }
  const unmount = () => execFileSync('umount', [dir], { stdio: 'ignore' })
  try {
    execFileSync('mount', ['-o', 'remount,bind,ro', dir], { stdio: 'ignore' })
  } catch {
    unmount()
    return null
  }
  return unmount
}

for (const [width, height] of [
  [1200, 800],
  [1366, 768],
]) {
  describe(`the stored sign-in at ${width} x ${height}`, () => {
    let display, slowFakes, quickFakes, home, app, tokenFile
    before(async () => {
      // The window's smallest size is 1200 x 800: a laptop's 768 rows need a screen of their own.
      if (height < 800) display = await startScreen(width, height)
      slowFakes = await startFakes([], { keySetDelayMs: SLOW_KEY_SET_MS })
      quickFakes = await startFakes()
      home = makeHome()
      recordOpenedLinks(home)
    })
    after(async () => {
      try {
        await app?.quit()
      } finally {
        await slowFakes?.stop()
        await quickFakes?.stop()
        await home?.remove()
        await display?.stop()
      }
    })

    async function start(fakes) {
      const env = display ? { ...home.env, DISPLAY: display.display } : home.env
      app = await launch({ home: { ...home, env }, fakes })
      const { driver } = app
      await driver.manage().window().setRect({ width, height })
      await until(() => driver.executeScript(`return innerWidth === ${width} && innerHeight === ${height}`), `the window at ${width} x ${height}`)
      await waitFor(driver, PAGE_SHOWN, 'the page to start')
      return driver
    }

    it(`shows the account in the bar and on the account screen at each of ${STARTS} starts, the key set slow at every other`, async () => {
      // Each start ends the one before; the last stays open for the sign-out below.
      for (let n = 1; n <= STARTS; n++) {
        if (app) await app.quit()
        app = null
        const fakes = n % 2 ? slowFakes : quickFakes
        // each fakes' provider signs with keys of its own
        tokenFile = storeToken(home, fakes.userToken)
        const driver = await start(fakes)
        // While the stored sign-in waits for the key set the bar says so; it
        // never offers Sign In to a user who is signed in.
        const early = await visibleNavButtons(driver)
        assert.ok(!early.includes('Sign In'), `start ${n}, before the check answered: ${early}`)
        if (fakes === slowFakes && (await shownText(driver, 'nav [data-field=sign-in-checking]'))) {
          await saveScreenshot(driver, `sign-in-state-checking-${width}.png`)
        }
        const bar = await until(
          () => shownText(driver, 'nav [data-field=signed-in-as]'),
          `start ${n}: the account in the bar`,
          SIGNED_IN_TIMEOUT_MS,
        )
        await saveScreenshot(driver, `sign-in-state-start-${n}-${width}.png`)
        assert.equal(bar, `Signed in as ${ACCOUNT}`, `start ${n}`)
        const navButtons = await visibleNavButtons(driver)
        assert.ok(navButtons.includes('Account') && !navButtons.includes('Sign In'), `start ${n}: ${navButtons}`)
        await clickButton(driver, "//nav//button[normalize-space()='Account']")
        assert.match(await until(() => shownText(driver, 'section[data-screen=account]'), 'the account screen'), /Welcome back!/)
        assert.equal(await shownText(driver, 'section[data-screen=account] [data-field=email]'), ACCOUNT, `start ${n}`)
      }
    })

    it('a sign-out whose token file cannot be removed ends the session and says why, on the account screen and the bar', async (t) => {
      assert.ok(app, 'a window signed in by the starts above')
      const driver = app.driver
      const undoRefusal = refuseRemoval(dirname(tokenFile))
      if (!undoRefusal) {
        t.skip('no folder can refuse removal here: root without the right to mount')
        return
      }
      try {
        await signOutRefused(driver)
      } finally {
        undoRefusal()
      }
    })

    async function signOutRefused(driver) {
      await clickButton(driver, "//button[normalize-space()='Sign Out']")
      const notice = await until(
        () => shownText(driver, 'section[data-screen=account] [data-field=sign-out-refused]'),
        'the account screen to say the sign-out left the stored sign-in',
      )
      assert.match(notice, /^Signed out for this session only\./)
      assert.match(notice, /the next start signs you in again until that file can be removed/)
      assert.match(notice, /Reason: .*(Read-only file system|Permission denied)/)
      assert.match(await shownText(driver, 'section[data-screen=account]'), /Sign In Required/)
      assert.equal(await shownText(driver, 'nav [data-field=signed-in-as]'), null, 'the bar names no account')
      assert.equal(await shownText(driver, 'nav [data-field=sign-out-refused]'), '⚠ Signed in again at next start')
      await saveScreenshot(driver, `sign-out-refused-account-${width}.png`)
      // away from the account screen the bar still says it, and leads back
      await clickButton(driver, "//nav//button[normalize-space()='Solve']")
      assert.equal(await shownText(driver, 'nav [data-field=sign-out-refused]'), '⚠ Signed in again at next start')
      await saveScreenshot(driver, `sign-out-refused-solve-${width}.png`)
      await clickButton(driver, "//nav//button[@data-field='sign-out-refused']")
      assert.ok(await until(() => shownText(driver, 'section[data-screen=account] [data-field=sign-out-refused]'), 'the account screen again'))
      // the session is over, the file is not
      const status = await callCommand(driver, { cmd: 'check_auth_status' })
      assert.equal(status.value?.authenticated, false, JSON.stringify(status))
      assert.ok(existsSync(tokenFile), 'the token file is still there')
    }
  })
}
