// The page against the loopback fakes of the remote services: the version
// check's verdict and the page's own error reports.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { endpointHost, launch, makeHome, saveScreenshot, startFakes, STARTED_UP, until, waitFor } from './harness.mjs'

async function withApp(routes, body) {
  const fakes = await startFakes(routes)
  const home = makeHome()
  try {
    const app = await launch({ home, fakes })
    try {
      await body(app.driver, fakes)
    } finally {
      await app.quit()
    }
  } finally {
    await fakes.stop()
    await home.remove()
  }
}

const query = (request) => new URLSearchParams(request.target.slice(request.target.indexOf('?') + 1))

describe('the page online', () => {
  it('shows only the update screen when the version service requires an update', async () => {
    const versions = {
      version: '9.0.0',
      versionReleaseDate: '2026-01-01',
      releaseNotes: 'Everything is new.',
      notes: '',
      minimumVersionRequired: '9.0.0',
      minimumReleaseDate: '2026-01-01T00:00:00Z',
      minimumVersionReleaseNotes: 'Required.',
    }
    const route = { host: endpointHost('kVersionUrl'), prefix: '/', status: 200, body: JSON.stringify(versions) }
    await withApp([route], async (driver) => {
      await waitFor(driver, 'return document.querySelector("[data-screen=update-required]")', 'the update screen')
      const shown = await driver.executeScript(`return {
        text: document.body.innerText,
        screens: [...document.querySelectorAll('[data-screen]')].map((e) => e.dataset.screen),
        nav: document.querySelectorAll('nav').length }`)
      assert.match(shown.text, /Update Required/)
      assert.deepEqual(shown.screens, ['update-required'])
      assert.equal(shown.nav, 0)
      assert.match(shown.text, /Minimum Release Date:\s*\S/)
      assert.match(shown.text, /Critical Update Required:\s*Required\./)
      await saveScreenshot(driver, 'update-required.png')
    })
  })

  it('reports a promise rejection nobody handled as an ERROR event', async () => {
    await withApp([], async (driver, fakes) => {
      await waitFor(driver, STARTED_UP, 'the page to start')
      await driver.executeScript('Promise.reject(new Error("nobody handles this"))')
      const report = await until(
        () =>
          fakes.requests.find(
            (r) => r.host === endpointHost('kTelemetryUrl') && query(r).get('event_type') === 'ERROR',
          ),
        'the error report at the telemetry fake',
      )
      const metadata = JSON.parse(query(report).get('metadata'))
      assert.equal(metadata.message, 'nobody handles this')
      assert.equal(metadata.context, 'Promise rejection')
      assert.match(metadata.stack, /\S/)
    })
  })
})
