import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { fake } from './fake-bridge.js'
import {
  BUILD_SETTLE_MS,
  gameInitArgs,
  MAX_ITERATIONS,
  PROGRESS_INTERVAL_MS,
  useSolverRun,
} from '../src/solver/solverRun.js'
import { useAppStore } from '../src/stores/app.js'
import { useConfigStore, useSavedConfigStore } from '../src/stores/config.js'
import { GAME_INIT_KEYS } from '../src/invokes.js'
import { BUNCHING_WITH_ICM } from '../src/solver/bunchingFit.js'

vi.mock('../src/bridge.js', async () => (await import('./fake-bridge.js')).bridge)

const MB = 1024 * 1024
let app, config, run

// A river spot that passes the page's check, on a game answering `exploitabilities`
// in turn (the last one repeats).
function solverGame({ exploitabilities = [10, 5, 0.2], available = 1000 * MB } = {}) {
  let measured = 0
  Object.assign(fake.handlers, {
    game_init: () => null,
    game_memory_usage: () => [60 * MB, 30 * MB],
    game_memory_usage_bunching: () => 200 * MB,
    memory: () => [available, 4000 * MB],
    set_num_threads: () => null,
    game_allocate_memory: () => null,
    game_set_bunching: () => null,
    game_solve_step: () => null,
    game_exploitability: () => exploitabilities[Math.min(measured++, exploitabilities.length - 1)],
    game_finalize: () => null,
    log_session_data: () => null,
  })
}

beforeEach(() => {
  setActivePinia(createPinia())
  localStorage.clear()
  fake.reset()
  vi.spyOn(console, 'log').mockImplementation(() => {})
  app = useAppStore()
  config = useConfigStore()
  app.ranges[0].fill(100)
  app.ranges[1].fill(50)
  Object.assign(config, { board: [51, 47, 43, 39, 35], startingPot: 100, effectiveStack: 200, oopRiverBet: '50' })
  solverGame()
  run = useSolverRun()
})
afterEach(() => vi.useRealTimers())

async function build() {
  vi.useFakeTimers({ toFake: ['setTimeout'] })
  const building = run.buildTree()
  await vi.advanceTimersByTimeAsync(BUILD_SETTLE_MS)
  await building
  vi.useRealTimers()
}

// The solve commands in the order sent: s<n> a step, e a measurement.
const loopCalls = () =>
  fake.calls
    .filter(({ cmd }) => ['game_solve_step', 'game_exploitability', 'game_finalize'].includes(cmd))
    .map((call) => ({ game_solve_step: `s${call.currentIteration}`, game_exploitability: 'e', game_finalize: 'f' })[call.cmd])
    .join(' ')

describe('building the tree', () => {
  it('sends the spot as game_init takes it and weighs its memory', async () => {
    Object.assign(config, {
      rakePercent: 5,
      rakeCap: 3,
      oopRiverBet: '33, 75',
      oopRiverRaise: '2.5x',
      oopRiverDonk: '50',
      ipRiverBet: '60 120',
    })
    app.isSolverFinished = true
    await build()
    const [init] = fake.sent('game_init')
    expect(Object.keys(init).slice(1)).toEqual(GAME_INIT_KEYS)
    expect(init).toMatchObject({
      board: [51, 47, 43, 39, 35],
      startingPot: 100,
      effectiveStack: 200,
      rakeRate: 0.05,
      rakeCap: 3,
      oopRiverBet: '33%,75%',
      oopRiverRaise: '2.5x',
      oopRiverDonk: '',
      ipRiverBet: '60%,120%',
      oopFlopBet: '',
      addAllinThreshold: 1.5,
      forceAllinThreshold: 0.2,
      mergingThreshold: 0.1,
      usingIcm: false,
    })
    expect(fake.printed()).toEqual(['started building tree'])
    expect(useSavedConfigStore().board).toEqual([51, 47, 43, 39, 35])
    expect(run.state).toMatchObject({
      isBuilt: true,
      isBuilding: false,
      buildStatus: 'Successfully built tree',
      memoryUsageCompressed: 30 * MB,
      availableMemory: 1000 * MB,
    })
    expect(app.hasSolverRun).toBe(false)
    expect(run.canSolve.value).toBe(true)
  })

  it('sends the donk sizes only with the donk option', () => {
    const spot = { ...useConfigStore().$state, oopTurnDonk: '50', donkOption: true }
    expect(gameInitArgs(spot).oopTurnDonk).toBe('50%')
  })

  it.each([
    { usingICM: false, rake: [0.05, 3], why: 'a cash spot takes its rake' },
    { usingICM: true, rake: [0, 0], why: 'an ICM spot takes none: its tab has no rake' },
  ])('sends the rake of the tab in use: $why', ({ usingICM, rake }) => {
    const spot = { ...useConfigStore().$state, rakePercent: 5, rakeCap: 3, usingICM }
    const { rakeRate, rakeCap } = gameInitArgs(spot)
    expect([rakeRate, rakeCap]).toEqual(rake)
  })

  it('stops at a failing page check or a refused game, keeping the last built spot', async () => {
    app.ranges[0].fill(0)
    await run.buildTree()
    expect(run.state.buildStatus).toBe('Error: Range issue')
    expect(fake.printed()).toEqual(['started building tree', 'range issue'])
    expect(fake.sent('game_init')).toHaveLength(0)

    app.ranges[0].fill(100)
    fake.handlers.game_init = () => 'Invalid bet size: 50%%'
    await run.buildTree()
    expect(run.state).toMatchObject({ isBuilt: false, isBuilding: false, buildStatus: 'Error: Invalid bet size: 50%%' })
    expect(fake.sent('game_memory_usage')).toHaveLength(0)
    expect(useSavedConfigStore().board).toEqual([])
  })

  it.each([
    { refuse: 'game_init', why: 'the game' },
    { refuse: 'game_memory_usage', why: 'the memory estimate' },
    { refuse: 'memory', why: "the machine's memory" },
  ])('ends a build whose $why is refused with the refusal shown and Build Tree usable', async ({ refuse }) => {
    const answer = fake.handlers[refuse]
    fake.handlers[refuse] = () => {
      throw 'invalid type: floating point `37.5`, expected i32'
    }
    // refused before the build's settling wait
    await expect(run.buildTree()).rejects.toBe('invalid type: floating point `37.5`, expected i32')
    expect(run.state).toMatchObject({
      isBuilt: false,
      isBuilding: false,
      buildStatus: 'Error: invalid type: floating point `37.5`, expected i32',
    })
    expect(run.canBuild.value).toBe(true)
    fake.handlers[refuse] = answer
    await build()
    expect(run.state).toMatchObject({ isBuilt: true, buildStatus: 'Successfully built tree' })
  })

  it.each([
    { usingICM: true, stacks: [0], sent: [], why: 'a blank Stacks field, or a stored [0], is no other player' },
    { usingICM: true, stacks: [2000, 300], sent: [2000, 300], why: 'other players as listed' },
    { usingICM: false, stacks: [2000.5], sent: [], why: 'a cash spot sends no tournament, whatever the ICM tab holds' },
  ])('sends the other players\' stacks: $why', ({ usingICM, stacks, sent }) => {
    const spot = { ...useConfigStore().$state, usingICM, stacksICM: stacks, payoutsICM: [37.5], oopStackICM: 999.5 }
    const args = gameInitArgs(spot)
    expect(args.stacksIcm).toEqual(sent)
    expect([args.payoutsIcm, args.oopStackIcm]).toEqual(usingICM ? [[37.5], 999.5] : [[], 0])
  })

  it.each([
    { edit: () => (config.startingPot = 120), why: 'the pot' },
    { edit: () => config.board.pop(), why: 'the board' },
    { edit: () => (config.ipRiverRaise = '60'), why: 'a size' },
    { edit: () => (app.ranges[1][3] = 25), why: "a player's range" },
    { edit: () => (app.rangeTextRefused[0] = true), why: 'a refused range text' },
    { edit: () => (config.effectiveStack = 0), why: 'a value the check refuses' },
    { edit: () => (app.isBunchingEnabled = true), why: 'bunching turned on' },
  ])('marks the build out of date when the inputs change: $why', async ({ edit }) => {
    await build()
    await run.solve()
    expect(run.inputsChanged.value).toBe(false)
    edit()
    expect(run.inputsChanged.value).toBe(true)
    await build()
    expect(run.inputsChanged.value).toBe(false)
  })

  it('keeps an unchanged spot current, and a run in progress shown', async () => {
    await build()
    // the same values typed again, as a text or a number
    Object.assign(config, { startingPot: '100', oopRiverBet: '50 ' })
    app.ranges[0] = new Array(169).fill(100)
    expect(run.inputsChanged.value).toBe(false)
    fake.handlers.game_solve_step = () => {
      config.startingPot = 50
      expect(run.inputsChanged.value).toBe(false)
      run.cancel()
      return null
    }
    await run.solve()
    expect(run.inputsChanged.value).toBe(true)
    expect(run.canSolve.value).toBe(false)
  })

  it.each([
    { available: 30 * MB, bunching: false, exceeds: false, why: 'the compressed size fits exactly' },
    { available: 30 * MB - 1, bunching: false, exceeds: true, why: 'one byte too many' },
    { available: 100 * MB, bunching: true, exceeds: true, why: 'the bunching tables count when used' },
  ])('memory: $why', async ({ available, bunching, exceeds }) => {
    solverGame({ available })
    app.isBunchingEnabled = bunching
    app.bunchingFlop = [43, 47, 51]
    await build()
    expect(run.exceedsMemory.value).toBe(exceeds)
    expect(run.canSolve.value).toBe(!exceeds)
  })
})

describe('solving', () => {
  beforeEach(build)

  const preparation = () =>
    fake.calls.map(({ cmd }) => cmd).filter((cmd) => !['game_solve_step', 'game_exploitability', 'game_finalize'].includes(cmd))

  it('measures before the first step and after every second one, then finishes', async () => {
    fake.calls = []
    await run.solve()
    expect(preparation()).toEqual(['log_event', 'log_session_data', 'set_num_threads', 'game_allocate_memory'])
    expect(fake.sent('log_event')[0].eventType).toBe('SOLVER_SOLVE')
    expect(fake.sent('log_session_data')[0].increment).toBe('SolverPlays')
    expect(fake.sent('game_allocate_memory')[0].enableCompression).toBe(true)
    // 10 and 5 chips are above the target of 0.3 % of 100; 0.2 is below
    expect(loopCalls()).toBe('e s0 s1 e s2 s3 e f')
    expect(run.state).toMatchObject({ iteration: 4, exploitability: 0.2 })
    expect(app).toMatchObject({ isSolverRunning: false, isFinalizing: false, isSolverFinished: true })
    expect(JSON.parse(localStorage.getItem('varnelStats')).solverRuns).toBe(1)
  })

  it('stops at the iteration limit', async () => {
    solverGame({ exploitabilities: [50] })
    await run.solve()
    expect(fake.sent('game_solve_step')).toHaveLength(MAX_ITERATIONS)
    // before the first step and after each of the 250 pairs; 500 is even
    expect(fake.sent('game_exploitability')).toHaveLength(1 + MAX_ITERATIONS / 2)
    expect(run.state.iteration).toBe(MAX_ITERATIONS)
  })

  it('takes a negative exploitability as zero, which meets any target', async () => {
    solverGame({ exploitabilities: [3, -0.001] })
    await run.solve()
    expect(loopCalls()).toBe('e s0 s1 e f')
    expect(run.state.exploitability).toBe(0)
  })

  it('measures once more after a cancel that follows an odd step, then finishes', async () => {
    fake.handlers.game_solve_step = ({ currentIteration }) => {
      if (currentIteration === 2) run.cancel()
      return null
    }
    await run.solve()
    expect(loopCalls()).toBe('e s0 s1 e s2 e f')
    expect(app.isSolverFinished).toBe(true)
  })

  it.each([
    { cancelAt: 2, stopped: true, why: 'a cancel short of the target' },
    { cancelAt: null, stopped: false, why: 'a solve that reached its target' },
  ])('tells a stopped run from a finished one: $why', async ({ cancelAt, stopped }) => {
    fake.handlers.game_solve_step = ({ currentIteration }) => {
      if (currentIteration === cancelAt) run.cancel()
      return null
    }
    await run.solve()
    expect(run.state.stopped).toBe(stopped)
    // a stopped run's strategy is as usable as a finished one's
    expect(app.isSolverFinished).toBe(true)
    await build()
    await run.solve()
    expect(run.state.stopped).toBe(false)
  })

  it('measures no more after a cancel that follows an even step', async () => {
    fake.handlers.game_solve_step = ({ currentIteration }) => {
      if (currentIteration === 1) run.cancel()
      return null
    }
    await run.solve()
    expect(loopCalls()).toBe('e s0 s1 e f')
  })

  it('counts the target from the built spot\'s pot', async () => {
    config.startingPot = 10000
    await run.solve()
    expect(loopCalls()).toBe('e s0 s1 e s2 s3 e f')
  })

  it('shows what the run is doing while it runs', async () => {
    const seen = []
    const look = () => seen.push([run.state.iteration, app.isSolverRunning, app.isFinalizing])
    fake.handlers.game_allocate_memory = look
    fake.handlers.game_finalize = look
    await run.solve()
    expect(seen).toEqual([
      [-1, true, false],
      [4, false, true],
    ])
    expect(run.canSolve.value).toBe(false)
  })

  it('shows where the loop stands on the progress clock only, and where it ended', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] })
    solverGame({ exploitabilities: [10, 8, 6, 5, 0.2] })
    const shown = []
    fake.handlers.game_solve_step = ({ currentIteration }) => {
      if (currentIteration === 3) vi.advanceTimersByTime(PROGRESS_INTERVAL_MS)
      shown.push([run.state.iteration, run.state.exploitability])
      return null
    }
    await run.solve()
    // a clock tick while iteration 3 is solved shows iterations 0-2 done and
    // the exploitability measured after the second of them
    expect(shown).toEqual([[0, 10], [0, 10], [0, 10], [3, 8], [3, 8], [3, 8], [3, 8], [3, 8]])
    expect(run.state).toMatchObject({ iteration: 8, exploitability: 0.2 })
    expect(run.state.elapsedMs).toBeGreaterThan(0)
  })

  it('applies the bunching tables when they are enabled and ready', async () => {
    app.isBunchingEnabled = true
    app.bunchingFlop = [43, 51, 47]
    let iteration
    fake.handlers.game_set_bunching = () => {
      iteration = run.state.iteration
      return null
    }
    await run.solve()
    expect(iteration).toBe(-2)
    expect(fake.sent('game_set_bunching')).toHaveLength(1)
    expect(app.isSolverFinished).toBe(true)
  })

  it('ends in the error state when the game refuses the bunching tables', async () => {
    app.isBunchingEnabled = true
    app.bunchingFlop = [43, 51, 47]
    fake.handlers.game_set_bunching = () => 'Flop cards do not match'
    await run.solve()
    expect(run.state.runError).toBe('Error: Flop cards do not match')
    expect(app).toMatchObject({ isSolverRunning: false, isSolverError: true, isSolverFinished: false })
    expect(fake.sent('game_exploitability')).toHaveLength(0)
  })

  // Tables prepared on the built board's flop (Qs Jh 2h, given in another
  // order) from the grids of two folded players in slots 2 and 3.
  const FLOP_OF_BOARD = [43, 51, 47]
  const FIRST = Array.from({ length: 169 }, (_, i) => (i < 20 ? 100 : 0))
  const SECOND = Array.from({ length: 169 }, (_, i) => (i % 13 === 0 ? 50 : 0))
  const FLOP_MISMATCH = 'The bunching data is for the flop 2c 3c 4c: run the precomputation again, or turn the bunching effect off.'
  const RANGES_MISMATCH =
    'The fold ranges changed since the bunching data was prepared: run the precomputation again, or turn the bunching effect off.'

  // `solvable`: whether Solve is open, written out for each case; a player's
  // own range belongs to the build, so editing it waits for a new build.
  it.each([
    { edit: () => {}, problem: null, solvable: true, why: 'the tables fit' },
    { edit: () => (app.bunchingFlop = [0, 4, 8]), problem: FLOP_MISMATCH, solvable: false, why: 'tables of another flop' },
    { edit: () => (app.ranges[3] = new Array(169).fill(0)), problem: RANGES_MISMATCH, solvable: false, why: 'a folded player cleared' },
    { edit: () => (app.ranges[4] = [...FIRST]), problem: RANGES_MISMATCH, solvable: false, why: 'a folded player added' },
    { edit: () => (app.ranges[2][0] = 50), problem: RANGES_MISMATCH, solvable: false, why: 'one weight changed' },
    {
      edit: () => ([app.ranges[3], app.ranges[5]] = [app.ranges[5], app.ranges[3]]),
      problem: null,
      solvable: true,
      why: 'a folded player moved to a later slot, as the native side reads the slots',
    },
    { edit: () => (app.ranges[0][0] = 0), problem: null, solvable: false, why: "a player's own range edited: the build goes out of date instead" },
    { edit: () => (app.bunchingFlop = []), problem: null, solvable: true, why: 'no tables: the solve runs without them' },
  ])('with bunching on, solves only with tables that fit: $why', async ({ edit, problem, solvable }) => {
    app.ranges[2] = [...FIRST]
    app.ranges[3] = [...SECOND]
    Object.assign(app, { isBunchingEnabled: true, bunchingFlop: FLOP_OF_BOARD, bunchingFoldRanges: [FIRST, SECOND] })
    await build()
    edit()
    expect(run.bunchingProblem.value).toBe(problem)
    expect(run.canSolve.value).toBe(solvable)

    // with bunching off the tables play no part
    app.isBunchingEnabled = false
    await build()
    expect(run.bunchingProblem.value).toBeNull()
    expect(run.canSolve.value).toBe(true)
  })

  it.each([
    { flop: FLOP_OF_BOARD, problem: BUNCHING_WITH_ICM, why: 'tables that fit the flop still pay chips' },
    { flop: [], problem: null, why: 'no tables: the solve runs with ICM alone' },
  ])('refuses the bunching tables for an ICM spot: $why', async ({ flop, problem }) => {
    app.ranges[2] = [...FIRST]
    Object.assign(config, { usingICM: true, oopStackICM: 1000, ipStackICM: 1200, payoutsText: '50, 30, 20', payoutsICM: [50, 30, 20] })
    Object.assign(app, { isBunchingEnabled: true, bunchingFlop: flop, bunchingFoldRanges: [FIRST] })
    await build()
    expect(run.state.isBuilt).toBe(true)
    expect(run.bunchingProblem.value).toBe(problem)
    expect(run.canSolve.value).toBe(problem === null)

    // the same spot in chips takes the tables
    config.usingICM = false
    await build()
    expect(run.bunchingProblem.value).toBeNull()
  })

  // Counting a solve is no part of it: whatever the counter does, the solve
  // runs to its end, and a failure is only logged.
  it.each([
    { counter: () => Promise.reject('Failed to connect to varnel.example'), logged: 'Failed to connect to varnel.example', why: 'the 50th count offline' },
    { counter: () => { throw 'Is a directory' }, logged: 'Is a directory', why: 'a folder at session.json' },
    { counter: () => new Promise(() => {}), logged: null, why: 'a counter that never answers' },
  ])('solves to the end when the session counter fails: $why', async ({ counter, logged }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    fake.handlers.log_session_data = counter
    await run.solve()
    expect(app).toMatchObject({ isSolverFinished: true, isSolverError: false })
    expect(run.state.runError).toBe('')
    expect(fake.sent('game_finalize')).toHaveLength(1)
    if (logged) expect(console.error).toHaveBeenCalledWith('log_session_data failed:', logged)
    else expect(console.error).not.toHaveBeenCalled()
  })

  it('ends in the error state on a refused command and passes the refusal on', async () => {
    fake.handlers.game_solve_step = () => {
      throw 'the game is not ready'
    }
    await expect(run.solve()).rejects.toBe('the game is not ready')
    expect(run.state.runError).toBe('Error: the game is not ready')
    expect(app).toMatchObject({ isSolverRunning: false, isSolverError: true })
    expect(run.canBuild.value).toBe(true)
  })

  it('needs a new build after a run', async () => {
    await run.solve()
    expect(run.canSolve.value).toBe(false)
    await build()
    expect(app.hasSolverRun).toBe(false)
    expect(run.canSolve.value).toBe(true)
  })

  it.each([
    { threads: 0, target: 0.3, why: 'no threads' },
    { threads: 65, target: 0.3, why: 'more threads than allowed' },
    { threads: 2.5, target: 0.3, why: 'a part of a thread' },
    { threads: '', target: 0.3, why: 'an emptied thread count' },
    { threads: 4, target: 0, why: 'a target of zero' },
  ])('refuses to solve with $why', ({ threads, target }) => {
    run.state.threads = threads
    run.state.targetPercent = target
    expect(run.canSolve.value).toBe(false)
  })
})
