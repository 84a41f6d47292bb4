// The bunching screen's work: the folded players' ranges (slots 2-5) and the
// precomputation of the card-removal tables, one awaited step at a time so
// that it can be paused, resumed or cancelled between steps.
import { computed, reactive } from 'vue'
import { bunchingClear, bunchingInit, bunchingProgress, setNumThreads } from '../invokes.js'
import { useAppStore } from '../stores/app.js'
import { useConfigStore } from '../stores/config.js'
import { useRangeEditing } from '../composables/useRangeEditing.js'
import { isValidThreadCount, refusalText } from './solverRun.js'
import { bunchingRamUsage } from './formats.js'
import { filledFoldRanges, FOLD_SLOTS, foldRangesChanged, STALE_STATUS } from './bunchingFit.js'

export const NO_DATA = 'No bunching data'
const DONE = [3, 100]

export function useBunchingRun() {
  const app = useAppStore()
  const config = useConfigStore()

  const state = reactive({
    threads: navigator.hardwareConcurrency || 1,
    status: NO_DATA,
    phase: 0,
    percent: 0,
    elapsedMs: 0,
    pendingFlop: [],
    pendingFoldRanges: [],
    cancelRequested: false,
    pauseRequested: false,
    isPaused: false,
  })

  // One editor per folded player's slot, as the range editor edits a slot.
  const foldRanges = FOLD_SLOTS.map((slot) => reactive({ slot, ...useRangeEditing(slot) }))

  const threadsValid = computed(() => isValidThreadCount(state.threads))
  const foldedPlayers = computed(() => foldRanges.filter((range) => range.combos > 0).length)
  const ramUsage = computed(() => bunchingRamUsage(foldedPlayers.value))
  const solving = computed(() => app.isSolverRunning || app.isFinalizing)
  // A refused text stays in its field while the slot keeps the range it had:
  // running then would prepare tables for a range the user no longer sees.
  const refusedRange = computed(() => {
    const range = foldRanges.find((candidate) => candidate.error !== '')
    return range ? `Fold Range ${range.slot - 1}: its text has an error and is not the range in use` : null
  })
  const canRun = computed(
    () =>
      foldedPlayers.value > 0 && !refusedRange.value && !app.isBunchingRunning && !solving.value && threadsValid.value,
  )
  const canClear = computed(() => app.bunchingFlop.length > 0 || app.isBunchingRunning || state.isPaused)
  // Finished or paused tables of fold ranges edited since: resuming would
  // finish them for ranges the slots no longer hold.
  const stale = computed(
    () =>
      !app.isBunchingRunning &&
      (app.bunchingFlop.length > 0 || state.isPaused) &&
      foldRangesChanged(state.pendingFoldRanges, app.ranges),
  )
  const statusText = computed(() => (stale.value ? STALE_STATUS : state.status))
  const canResume = computed(() => state.isPaused && !stale.value && !solving.value && threadsValid.value)

  async function dropData() {
    await bunchingClear()
    app.bunchingFlop = []
    app.bunchingFoldRanges = []
    state.isPaused = false
    state.phase = 0
    state.percent = 0
    state.status = NO_DATA
  }

  async function progressLoop() {
    app.isBunchingRunning = true
    state.isPaused = false
    state.cancelRequested = false
    state.pauseRequested = false
    await setNumThreads(state.threads)
    const started = performance.now()
    for (;;) {
      if (state.cancelRequested) {
        await dropData()
        break
      }
      if (state.pauseRequested) {
        state.isPaused = true
        break
      }
      ;[state.phase, state.percent] = await bunchingProgress()
      if (state.phase === DONE[0] && state.percent === DONE[1]) {
        app.bunchingFlop = state.pendingFlop
        app.bunchingFoldRanges = state.pendingFoldRanges
        state.status = 'Bunching data ready!'
        break
      }
      state.status = `Phase ${state.phase}/3 - ${state.percent}% completed...`
    }
    state.elapsedMs += performance.now() - started
    if (!state.cancelRequested && !state.isPaused) state.status += ` (Time: ${(state.elapsedMs / 1000).toFixed(2)}s)`
    app.isBunchingRunning = false
  }

  // A refused step ends the run with its text shown and the controls usable
  // again; the page's error reporting still gets it.
  async function guardedLoop() {
    try {
      await progressLoop()
    } catch (error) {
      app.isBunchingRunning = false
      state.status = refusalText(error)
      throw error
    }
  }

  async function run() {
    app.bunchingFlop = []
    app.bunchingFoldRanges = []
    const board = [...config.board]
    const foldRanges = filledFoldRanges(app.ranges)
    const error = await bunchingInit(board)
    if (error) {
      state.status = `Error: ${error}`
      return
    }
    state.status = 'Phase 1/3 - Preparing...'
    state.phase = 0
    state.percent = 0
    state.pendingFlop = board.slice(0, 3)
    state.pendingFoldRanges = foldRanges
    state.elapsedMs = 0
    await guardedLoop()
  }

  async function clear() {
    if (app.isBunchingRunning) {
      state.cancelRequested = true
      return
    }
    await dropData()
  }

  function pause() {
    state.pauseRequested = true
  }

  return {
    state,
    foldRanges,
    foldedPlayers,
    ramUsage,
    refusedRange,
    stale,
    statusText,
    canRun,
    canClear,
    canResume,
    run,
    clear,
    pause,
    resume: guardedLoop,
  }
}
