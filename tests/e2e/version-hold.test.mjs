// A version service that never answers: the page starts at once and its
// screens work while the update check still waits for its reply.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { By, callCommand, clickOn, endpointHost, saveScreenshot, until, waitFor, windowForTests } from './harness.mjs'

describe('a version service that holds its reply', () => {
  const session = windowForTests({ routes: [{ host: endpointHost('kVersionUrl'), prefix: '/', status: 'hold', body: '' }] })

  it('holds up neither the start nor the screens', async () => {
    const { driver, fakes, started } = session
    assert.equal(started.navView, 'solver')
    await until(
      () => fakes.requests.find((request) => request.host === endpointHost('kVersionUrl')),
      'the update check at the held version service',
    )

    await clickOn(driver, await driver.findElement(By.xpath("//nav//button[normalize-space()='Settings']")))
    await waitFor(driver, `return document.querySelector('[data-screen=stats]')?.offsetParent !== null`, 'the settings screen')
    assert.deepEqual(await callCommand(driver, { cmd: 'os_name' }), { ok: true, value: 'linux' })
    const shown = await driver.executeScript(`return {
      text: document.body.innerText,
      updateRequired: document.querySelectorAll('[data-screen=update-required]').length }`)
    assert.match(shown.text, /Solver Runs/i)
    assert.equal(shown.updateRequired, 0)
    await saveScreenshot(driver, 'start-up-version-held.png')
  })
})
