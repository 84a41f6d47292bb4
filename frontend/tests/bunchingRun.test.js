import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { fake } from './fake-bridge.js'
import { NO_DATA, useBunchingRun } from '../src/solver/bunchingRun.js'
import { FOLD_SLOTS, STALE_STATUS } from '../src/solver/bunchingFit.js'
import { useAppStore } from '../src/stores/app.js'
import { useConfigStore } from '../src/stores/config.js'

vi.mock('../src/bridge.js', async () => (await import('./fake-bridge.js')).bridge)

let app, bunching, step

// The native progress: (0,0) -> (1,0) -> ... -> (1,100) -> (2,0) ... -> (3,100).
function advance([phase, percent]) {
  if (phase === 0) return [1, 0]
  if (phase === 3 && percent === 100) return [3, 100]
  return percent === 100 ? [phase + 1, 0] : [phase, percent + 1]
}

beforeEach(() => {
  setActivePinia(createPinia())
  fake.reset()
  app = useAppStore()
  useConfigStore().board = [51, 47, 43, 39]
  let progress = [0, 0]
  step = null
  Object.assign(fake.handlers, {
    bunching_init: () => {
      progress = [0, 0]
      return null
    },
    bunching_clear: () => null,
    bunching_progress: () => {
      progress = advance(progress)
      step?.(progress)
      return progress
    },
    set_num_threads: () => null,
    range_from_string: () => null,
    range_get_weights: () => new Array(169).fill(0.5),
    range_to_string: () => '22:0.5',
    range_num_combos: () => 12.5,
    range_invert: () => null,
    range_clear: () => null,
  })
  bunching = useBunchingRun()
})

describe('fold ranges', () => {
  it('edits slots 2-5 and counts the folded players whose range has combos', async () => {
    expect(bunching.foldRanges.map((range) => range.slot)).toEqual([2, 3, 4, 5])
    expect(bunching.ramUsage.value).toBe('-')
    expect(bunching.canRun.value).toBe(false)
    await bunching.foldRanges[1].applyText(' 22 : 0.5 ')
    expect(fake.sent('range_from_string')).toEqual([{ cmd: 'range_from_string', player: 3, str: '22:0.5' }])
    expect(app.ranges[3].every((w) => w === 50)).toBe(true)
    expect(bunching.foldRanges[1]).toMatchObject({ text: '22:0.5', combos: 12.5, error: '' })
    expect(bunching.foldedPlayers.value).toBe(1)
    expect(bunching.ramUsage.value).toBe('60MB')
    expect(bunching.canRun.value).toBe(true)
  })

  it('marks a refused text and leaves the slot as it was', async () => {
    await bunching.foldRanges[0].applyText('ZZ')
    expect(bunching.foldRanges[0]).toMatchObject({ error: 'Failed to parse range: ZZ', combos: 0 })
    expect(fake.sent('range_from_string')).toHaveLength(0)
  })

  it.each([
    { refuse: (range) => range.applyText('ZZ'), why: "the page's check" },
    {
      refuse: (range) => {
        fake.handlers.range_from_string = () => 'Failed to parse range: 22:2'
        return range.applyText('22:2')
      },
      why: 'the native parser',
    },
  ])('refuses to run while a fold range text is refused by $why, naming the range', async ({ refuse }) => {
    // the slot still holds the range it took before
    await bunching.foldRanges[2].applyText('22')
    expect(bunching.canRun.value).toBe(true)
    await refuse(bunching.foldRanges[2])
    expect(bunching.foldRanges[2].combos).toBe(12.5)
    expect(bunching.refusedRange.value).toBe('Fold Range 3: its text has an error and is not the range in use')
    expect(bunching.canRun.value).toBe(false)
    await bunching.foldRanges[2].clear()
    expect(bunching.refusedRange.value).toBeNull()
  })
})

describe('precomputation', () => {
  beforeEach(() => bunching.foldRanges[0].applyText('22'))

  it('runs every phase to the end and keeps the flop of the board', async () => {
    const seen = new Set()
    step = () => seen.add(bunching.state.status)
    await bunching.run()
    expect(fake.sent('bunching_init')[0].board).toEqual([51, 47, 43, 39])
    expect(fake.sent('bunching_progress')).toHaveLength(303)
    expect(seen.has('Phase 1/3 - Preparing...')).toBe(true)
    expect(seen.has('Phase 2/3 - 57% completed...')).toBe(true)
    expect(bunching.state.status).toMatch(/^Bunching data ready! \(Time: \d+\.\d\ds\)$/)
    expect(app.bunchingFlop).toEqual([51, 47, 43])
    expect(app.isBunchingRunning).toBe(false)
  })

  it('shows a refused set-up and drops earlier data', async () => {
    app.bunchingFlop = [0, 4, 8]
    fake.handlers.bunching_init = () => 'Fold ranges must be suit-symmetric'
    await bunching.run()
    expect(bunching.state.status).toBe('Error: Fold ranges must be suit-symmetric')
    expect(app.bunchingFlop).toEqual([])
    expect(fake.sent('bunching_progress')).toHaveLength(0)
  })

  it.each([
    { refuse: 'set_num_threads', why: 'the thread count' },
    { refuse: 'bunching_progress', why: 'a step' },
  ])('ends a run whose $why is refused with the refusal shown and Run usable', async ({ refuse }) => {
    fake.handlers[refuse] = () => {
      throw 'the game is not ready'
    }
    await expect(bunching.run()).rejects.toBe('the game is not ready')
    expect(bunching.state.status).toBe('Error: the game is not ready')
    expect(app.isBunchingRunning).toBe(false)
    expect(bunching.canRun.value).toBe(true)
  })

  it('pauses between steps and resumes where it stopped', async () => {
    step = ([phase, percent]) => phase === 2 && percent === 10 && bunching.pause()
    await bunching.run()
    expect(bunching.state).toMatchObject({ isPaused: true, status: 'Phase 2/3 - 10% completed...' })
    expect(app.isBunchingRunning).toBe(false)
    expect(bunching.canResume.value).toBe(true)
    step = null
    await bunching.resume()
    expect(fake.sent('bunching_progress')).toHaveLength(303)
    expect(bunching.state.status).toMatch(/^Bunching data ready! \(Time: /)
  })

  it('cancels through Clear while running, dropping the data', async () => {
    step = ([phase]) => phase === 2 && bunching.clear()
    await bunching.run()
    expect(fake.sent('bunching_clear')).toHaveLength(1)
    expect(bunching.state.status).toBe(NO_DATA)
    expect(app.bunchingFlop).toEqual([])
    expect(bunching.canClear.value).toBe(false)
  })

  it('clears finished data', async () => {
    await bunching.run()
    expect(bunching.canClear.value).toBe(true)
    await bunching.clear()
    expect(fake.sent('bunching_clear')).toHaveLength(1)
    expect(bunching.state.status).toBe(NO_DATA)
    expect(app.bunchingFlop).toEqual([])
  })

  it.each([
    { edit: () => bunching.foldRanges[0].clear(), why: 'its only fold range cleared' },
    { edit: () => bunching.foldRanges[1].applyText('33'), why: 'a folded player added' },
    { edit: () => bunching.foldRanges[0].applyText('22:0.25'), why: 'a weight changed' },
  ])('says finished tables are out of date once the fold ranges change, until run again: $why', async ({ edit }) => {
    await bunching.run()
    expect(app.bunchingFoldRanges).toEqual([app.ranges[2]])
    expect(bunching.statusText.value).toMatch(/^Bunching data ready! \(Time: /)
    fake.handlers.range_get_weights = () => new Array(169).fill(0.25)
    await edit()
    expect(bunching.stale.value).toBe(true)
    expect(bunching.statusText.value).toBe(STALE_STATUS)
    expect(app.bunchingFlop).toEqual([51, 47, 43])

    await bunching.foldRanges[2].applyText('44')
    await bunching.run()
    expect(bunching.stale.value).toBe(false)
    expect(bunching.statusText.value).toMatch(/^Bunching data ready! \(Time: /)
    expect(app.bunchingFoldRanges).toEqual(FOLD_SLOTS.map((slot) => app.ranges[slot]).filter((grid) => grid.some((w) => w > 0)))
  })

  it('does not resume tables whose fold ranges changed while paused', async () => {
    step = ([phase, percent]) => phase === 1 && percent === 50 && bunching.pause()
    await bunching.run()
    expect(bunching.canResume.value).toBe(true)
    fake.handlers.range_get_weights = () => new Array(169).fill(0.25)
    await bunching.foldRanges[0].applyText('22:0.25')
    expect(bunching.statusText.value).toBe(STALE_STATUS)
    expect(bunching.canResume.value).toBe(false)
    expect(bunching.canRun.value).toBe(true)
  })

  it('does not run while the solver does', () => {
    app.isSolverRunning = true
    expect(bunching.canRun.value).toBe(false)
  })
})
