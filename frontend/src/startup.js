// What the page does once, when the application component mounts.
import { checkVersionUpdate } from './invokes.js'
import { printNative } from './nativeConsole.js'
import { fs, getVersion } from './bridge.js'
import { logEvent } from './reporting.js'
import { STAT_KEYS, zeroStats } from './stores/app.js'

const RANGES = 'Ranges'

const countersOf = (stored) =>
  Object.fromEntries(STAT_KEYS.map((key) => [key, Number(stored[key]) || 0]))

// Reads the stored counters; an older version's names are moved to today's
// ones and written back at once.
export function loadStats() {
  const stored = localStorage.getItem('varnelStats')
  if (stored === null) return zeroStats()
  try {
    const parsed = JSON.parse(stored)
    if (!('trainerBestEvPlays' in parsed) || 'trainerPerfectPlays' in parsed) return countersOf(parsed)
    const stats = countersOf({
      ...parsed,
      trainerPerfectPlays: parsed.trainerBestEvPlays,
      trainerOkPlays: parsed.trainerOkayEvPlays,
      trainerBadPlays: parsed.trainerCrapEvPlays,
      trainerGoodPlays: 0,
    })
    localStorage.setItem('varnelStats', JSON.stringify(stats))
    return stats
  } catch (error) {
    console.error('Error loading stats from localStorage:', error)
    return zeroStats()
  }
}

function loadHotkeys(app) {
  try {
    const stored = JSON.parse(localStorage.getItem('qelHotkeys'))
    for (const [id, key] of Object.entries(stored ?? {})) app.hotkeys[id] = key
  } catch (error) {
    console.error('Error loading hotkeys:', error)
  }
  try {
    const hints = JSON.parse(localStorage.getItem('qelHotkeyHints'))
    if (typeof hints === 'boolean') app.showHotkeyHints = hints
  } catch {
    // unreadable hints keep the default
  }
}

function loadHandHistory(app) {
  try {
    const stored = JSON.parse(localStorage.getItem('varnelHandHistory'))
    if (Array.isArray(stored)) app.handHistory = stored
  } catch (error) {
    console.error('Error loading hand history:', error)
  }
}

// Whether start-up got as far as its last step; Reconnect runs it otherwise.
let assetsLoaded = false

// Start-up's last step, also run by Reconnect on the Offline screen.
export async function loadAssets(app) {
  assetsLoaded = true
  app.navView = 'loadingAssets'
  app.isLoadingAssets = true
  try {
    if (!(await fs.exists(RANGES))) await fs.mkdir(RANGES, { recursive: true })
  } catch (error) {
    await printNative(String(error))
  }
  await printNative('Skipping preflop ranges preload (disabled)')
  app.isLoadingAssets = false
  app.online = navigator.onLine
  app.navView = app.online ? 'solver' : 'offline'
  try {
    const entries = await fs.readDir(RANGES)
    for (const entry of entries.filter((e) => e.isDirectory)) await printNative(entry.name)
  } catch (error) {
    await printNative(String(error))
  }
}

// Reconnect on the Offline screen. Answers false while the browser reports no
// connection.
export async function reconnect(app) {
  if (!navigator.onLine) return false
  app.online = true
  if (assetsLoaded) app.navView = 'solver'
  else await loadAssets(app)
  return true
}

// Asks the version service whether this build is still current. The answer
// may come long after the page started (a stalled service holds it until the
// HTTP client gives up), so it is applied whenever it arrives: a required
// update puts its result into `updateRequired`, whose screen then stands in
// place of the whole page; an available one is remembered for the NavBar.
// Answers the check's end.
function checkForUpdates(app, updateRequired) {
  return checkVersionUpdate().then(
    (update) => {
      if (update.update_required) {
        updateRequired.value = update
      } else if (update.update_available) {
        app.updateAvailable = true
        app.updateInfo = update
      }
    },
    (error) => console.error('Failed to check for updates:', error),
  )
}

// Runs the page's start without waiting for the update check, which goes on
// beside it. Answers {updateChecked}: the check's end, for those who must see
// its answer applied.
export async function startUp(app, version, updateRequired) {
  assetsLoaded = false
  logEvent('APP_OPEN')

  try {
    version.value = await getVersion()
  } catch {
    version.value = '?.?.?'
  }

  const updateChecked = checkForUpdates(app, updateRequired)

  app.stats = loadStats()
  app.initColoration()
  loadHotkeys(app)
  loadHandHistory(app)

  if (!navigator.onLine) {
    app.online = false
    app.navView = 'offline'
  } else {
    await loadAssets(app)
  }
  return { updateChecked }
}
