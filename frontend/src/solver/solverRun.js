// The run-solver screen's work: build the game from the edited spot, weigh its
// memory against the machine's, and drive the solve one awaited command at a
// time, so that only one solver task holds the game and the window keeps
// answering between steps.
import { computed, reactive } from 'vue'
import {
  gameAllocateMemory,
  gameExploitability,
  gameFinalize,
  gameInit,
  gameMemoryUsage,
  gameMemoryUsageBunching,
  gameSetBunching,
  gameSolveStep,
  logSessionData,
  memory,
  setNumThreads,
} from '../invokes.js'
import { logEvent } from '../reporting.js'
import { aside } from '../aside.js'
import { printNative } from '../nativeConsole.js'
import { useAppStore } from '../stores/app.js'
import { useConfigStore, useSavedConfigStore, useTmpConfigStore } from '../stores/config.js'
import { otherPlayersStacks } from '../configFile.js'
import { sizeTextArgs } from '../treeArgs.js'
import { buildProblem } from './buildCheck.js'
import { bunchingSolveProblem } from './bunchingFit.js'
import { ALLOCATING, PREPARING_BUNCHING } from './formats.js'

export const MAX_ITERATIONS = 500
export const MAX_THREADS = 64
// The "Building tree..." state stays up this long after a quick build.
export const BUILD_SETTLE_MS = 500
export const PROGRESS_INTERVAL_MS = 250

const SOLVER_FLAGS = ['isSolverRunning', 'isSolverPaused', 'isSolverFinished', 'isSolverError', 'isFinalizing']

export const isValidThreadCount = (n) => Number.isInteger(n) && n >= 1 && n <= MAX_THREADS

// A command's refusal as the screen shows it.
export const refusalText = (error) => `Error: ${error?.message ?? error}`

const wait = (ms) => new Promise((done) => setTimeout(done, ms))

// game_init's arguments from the copy of the spot taken for the build. Sizes
// go in the normal form the page checked ("60 120" as "60, 120").
export function gameInitArgs(spot) {
  return {
    board: [...spot.board],
    startingPot: Number(spot.startingPot),
    effectiveStack: Number(spot.effectiveStack),
    // The ICM tab has no rake: a rake left in the cash tab is not the
    // tournament's, and the engine's raked showdown would pay chips where the
    // ICM payoffs are in payout units.
    rakeRate: spot.usingICM ? 0 : Number(spot.rakePercent) / 100,
    rakeCap: spot.usingICM ? 0 : Number(spot.rakeCap),
    donkOption: spot.donkOption,
    ...sizeTextArgs(spot),
    addAllinThreshold: Number(spot.addAllInThreshold) / 100,
    forceAllinThreshold: Number(spot.forceAllInThreshold) / 100,
    mergingThreshold: Number(spot.mergingThreshold) / 100,
    addedLines: spot.addedLines,
    removedLines: spot.removedLines,
    usingIcm: spot.usingICM,
    ...(spot.usingICM ? tournamentArgs(spot) : NO_TOURNAMENT),
  }
}

// A cash spot sends no tournament: the command table types these arguments
// even when ICM is off, and would refuse what the hidden ICM tab was left holding.
const NO_TOURNAMENT = { payoutsIcm: [], stacksIcm: [], oopStackIcm: 0, ipStackIcm: 0 }

const tournamentArgs = (spot) => ({
  payoutsIcm: [...spot.payoutsICM],
  stacksIcm: otherPlayersStacks(spot.stacksICM),
  oopStackIcm: Number(spot.oopStackICM),
  ipStackIcm: Number(spot.ipStackICM),
})

export function useSolverRun() {
  const app = useAppStore()
  const config = useConfigStore()
  const tmpConfig = useTmpConfigStore()
  const savedConfig = useSavedConfigStore()

  const state = reactive({
    threads: navigator.hardwareConcurrency || 1,
    targetPercent: 0.3,
    memoryUsageCompressed: 0,
    memoryUsageBunching: 0,
    availableMemory: 0,
    totalMemory: 0,
    isBuilt: false,
    isBuilding: false,
    buildStatus: 'Module not loaded',
    cancelRequested: false,
    iteration: 0,
    exploitability: Infinity,
    runError: '',
    // The run ended on Cancel, short of its target and its iteration limit.
    stopped: false,
    elapsedMs: 0,
    builtSpot: '',
  })

  const problem = computed(() => buildProblem(app.ranges, config, app.rangeTextRefused))
  const usesBunching = computed(() => app.isBunchingEnabled && app.bunchingFlop.length > 0)
  // Storage is always compressed; the bunching tables come on top when used.
  const memoryEstimate = computed(
    () => state.memoryUsageCompressed + (usesBunching.value ? state.memoryUsageBunching : 0),
  )
  const exceedsMemory = computed(() => memoryEstimate.value > state.availableMemory)
  const threadsValid = computed(() => isValidThreadCount(state.threads))
  const targetValid = computed(() => Number(state.targetPercent) > 0)
  // The pot of the game being solved: the edited spot may have moved on since
  // the build.
  const pot = computed(() => Number(savedConfig.startingPot))

  // The spot as built: the game's arguments, the two ranges and whether the
  // solve is to take the bunching effect into account.
  const spotKey = (spot) => JSON.stringify([gameInitArgs(spot), app.ranges[0], app.ranges[1], app.isBunchingEnabled])
  const busy = computed(() => state.isBuilding || app.isSolverRunning || app.isFinalizing)
  // The built game and its run no longer describe what the user edited; a
  // run in progress still shows, as Cancel must stay reachable.
  const inputsChanged = computed(
    () => state.isBuilt && !busy.value && (problem.value !== null || spotKey(config) !== state.builtSpot),
  )

  const bunchingProblem = computed(() =>
    bunchingSolveProblem(
      { enabled: app.isBunchingEnabled, flop: app.bunchingFlop, foldRanges: app.bunchingFoldRanges },
      savedConfig,
      app.ranges,
    ),
  )

  const canBuild = computed(
    () => !state.isBuilding && !app.isSolverRunning && !app.isFinalizing && problem.value === null,
  )
  const canSolve = computed(
    () =>
      state.isBuilt &&
      !inputsChanged.value &&
      !app.hasSolverRun &&
      !app.isBunchingRunning &&
      !exceedsMemory.value &&
      bunchingProblem.value === null &&
      threadsValid.value &&
      targetValid.value,
  )

  function resetFlags() {
    for (const flag of SOLVER_FLAGS) app[flag] = false
  }

  async function buildTree() {
    await printNative('started building tree')
    state.isBuilt = false
    for (const key of ['oopStackICM', 'ipStackICM']) {
      if (config[key] === '' || !Number.isFinite(Number(config[key]))) config[key] = 0
    }
    const found = problem.value
    if (found) {
      if (found.print) await printNative(found.print)
      state.buildStatus = `Error: ${found.message}`
      return
    }
    tmpConfig.copyConfigIntoTmp()
    state.builtSpot = spotKey(tmpConfig)
    state.isBuilding = true
    state.buildStatus = 'Building tree...'
    try {
      const error = await gameInit(gameInitArgs(tmpConfig))
      if (error) {
        state.buildStatus = `Error: ${error}`
        return
      }
      savedConfig.copyTmpToSaved()
      // the first figure is for uncompressed storage, which this screen never uses
      ;[, state.memoryUsageCompressed] = await gameMemoryUsage()
      state.memoryUsageBunching = await gameMemoryUsageBunching()
      ;[state.availableMemory, state.totalMemory] = await memory()
      await wait(BUILD_SETTLE_MS)
      state.isBuilt = true
      state.buildStatus = 'Successfully built tree'
      resetFlags()
    } catch (error) {
      // The refusal is shown with Build Tree usable again, and still reported.
      state.buildStatus = refusalText(error)
      throw error
    } finally {
      state.isBuilding = false
    }
  }

  const measure = async () => Math.max(await gameExploitability(), 0)

  // The screen follows a run on one clock: where the loop stands and the time
  // taken reach it together, every PROGRESS_INTERVAL_MS. Each frame the window
  // draws holds up the reply to the step in flight, so drawing after every
  // step (or every animation frame) would cost a river solve more than its
  // steps.
  let reached = null
  let startedAt = 0
  let clock = null

  function showProgress() {
    if (reached) Object.assign(state, reached)
    state.elapsedMs = performance.now() - startedAt
  }
  function startClock() {
    startedAt = performance.now()
    state.elapsedMs = 0
    clock = setInterval(showProgress, PROGRESS_INTERVAL_MS)
  }
  function stopClock() {
    clearInterval(clock)
    showProgress()
    reached = null
  }

  // Steps until the target, the limit or a cancel; the exploitability is
  // measured after every second step and once more if the last step was odd.
  async function solveLoop(firstExploitability) {
    const target = (pot.value * Number(state.targetPercent)) / 100
    reached = { iteration: 0, exploitability: firstExploitability }
    let fresh = true
    while (!state.cancelRequested && reached.iteration < MAX_ITERATIONS && reached.exploitability > target) {
      await gameSolveStep(reached.iteration)
      reached.iteration += 1
      fresh = reached.iteration % 2 === 0
      if (fresh) reached.exploitability = await measure()
    }
    state.stopped = state.cancelRequested
    if (!fresh) reached.exploitability = await measure()
    showProgress()
    app.isSolverRunning = false
    app.isFinalizing = true
    await gameFinalize()
    app.isFinalizing = false
    app.isSolverFinished = true
    stopClock()
    app.stats.solverRuns += 1
    localStorage.setItem('varnelStats', JSON.stringify(app.stats))
  }

  async function runSolve() {
    state.cancelRequested = false
    state.iteration = ALLOCATING
    state.exploitability = Infinity
    state.runError = ''
    state.stopped = false
    startClock()
    app.isSolverRunning = true
    await setNumThreads(state.threads)
    await gameAllocateMemory(true)
    if (usesBunching.value) {
      state.iteration = PREPARING_BUNCHING
      const error = await gameSetBunching()
      if (error) return fail(`Error: ${error}`)
    }
    state.iteration = 0
    state.exploitability = await measure()
    await solveLoop(state.exploitability)
  }

  function fail(message) {
    state.runError = message
    stopClock()
    app.isSolverRunning = false
    app.isFinalizing = false
    app.isSolverError = true
  }

  async function solve() {
    logEvent('SOLVER_SOLVE')
    aside('log_session_data failed:', () => logSessionData('SolverPlays'))
    try {
      await runSolve()
    } catch (error) {
      // A refused command ends the run where the user can see it and build
      // again; the page's error reporting still gets it.
      fail(refusalText(error))
      throw error
    }
  }

  function cancel() {
    state.cancelRequested = true
  }

  return {
    state,
    problem,
    memoryEstimate,
    exceedsMemory,
    targetValid,
    inputsChanged,
    bunchingProblem,
    pot,
    canBuild,
    canSolve,
    buildTree,
    solve,
    cancel,
  }
}
