import { defineStore } from 'pinia'
import { light, themeRegistry } from '../themes.js'

export const DEFAULT_HOTKEYS = Object.freeze({
  call: 'c',
  checkFold: 'x',
  allIn: 'z',
  restart: 'r',
  next: 'Enter',
  cancel: 'Escape',
})

export const STAT_KEYS = [
  'trainerGamesPlayed',
  'solverRuns',
  'preflopRangesAnalyzed',
  'trainerPerfectPlays',
  'trainerGoodPlays',
  'trainerOkPlays',
  'trainerBadPlays',
]

export const zeroStats = () => Object.fromEntries(STAT_KEYS.map((key) => [key, 0]))

export const useAppStore = defineStore('app', {
  state: () => ({
    navView: 'trainer',
    sideView: 'oop-range',
    settingsView: 'stats',
    // slot 0 OOP, 1 IP, 2-5 the players who folded preflop; 13x13, percent
    ranges: Array.from({ length: 6 }, () => new Array(169).fill(0)),
    // Per slot: its editor shows a text the slot refused, so the range in use
    // is not the one the user sees typed.
    rangeTextRefused: new Array(6).fill(false),
    isBunchingEnabled: false,
    isBunchingRunning: false,
    bunchingFlop: [],
    // The folded players' grids the ready tables were made from.
    bunchingFoldRanges: [],
    isSolverRunning: false,
    isSolverPaused: false,
    isSolverFinished: false,
    isSolverError: false,
    isFinalizing: false,
    isLoadingAssets: false,
    online: false,
    hotkeys: { ...DEFAULT_HOTKEYS },
    showHotkeyHints: true,
    colorationName: 'light',
    coloration: light,
    stats: zeroStats(),
    updateAvailable: false,
    updateInfo: null,
    userEmail: '',
    isFreeplayMode: false,
    handHistory: [],
    // Shows the tree editor in place of the config form; no control sets it.
    isTreeEditing: false,
  }),
  getters: {
    hasSolverRun: (s) =>
      s.isSolverRunning || s.isSolverPaused || s.isSolverFinished || s.isSolverError || s.isFinalizing,
  },
  actions: {
    setColoration(key) {
      const theme = themeRegistry[key]
      if (!theme) return
      this.colorationName = key
      this.coloration = theme.coloration
      localStorage.setItem('qelColorationName', key)
    },
    initColoration() {
      const stored = localStorage.getItem('qelColorationName')
      const oldDarkMode = localStorage.getItem('qelDarkMode')
      if (stored === null && oldDarkMode !== null) {
        let dark = false
        try {
          dark = JSON.parse(oldDarkMode) === true
        } catch {
          // an unreadable flag of the older version means light
        }
        this.setColoration(dark ? 'dark' : 'light')
        localStorage.removeItem('qelDarkMode')
        return
      }
      const key = stored ?? 'light'
      const theme = themeRegistry[key]
      if (theme) {
        this.colorationName = key
        this.coloration = theme.coloration
      } else {
        this.setColoration('light')
      }
    },
  },
})
