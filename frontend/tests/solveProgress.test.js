import { afterEach, describe, expect, it, vi } from 'vitest'
import { createApp, h, nextTick, reactive } from 'vue'
import { createPinia } from 'pinia'
import SolveProgress from '../src/components/solver/SolveProgress.vue'
import { PROGRESS_INTERVAL_MS } from '../src/solver/solverRun.js'
import { useAppStore } from '../src/stores/app.js'

vi.mock('../src/bridge.js', async () => (await import('./fake-bridge.js')).bridge)

afterEach(() => {
  document.body.innerHTML = ''
})

// Every frame the window draws during a solve holds up its next command, so the
// spinner of a running solve must not turn by itself: it moves on only with
// the progress clock, in the redraw that shows the new figures.
describe('the progress of a running solve', () => {
  it('has a spinner that stands still between clock ticks and steps on with them', async () => {
    const props = reactive({ iteration: 3, exploitability: 1, pot: 100, elapsedMs: 0 })
    const root = document.createElement('div')
    document.body.append(root)
    const app = createApp({ render: () => h(SolveProgress, props) })
    const pinia = createPinia()
    app.use(pinia)
    useAppStore(pinia).isSolverRunning = true
    app.mount(root)
    await nextTick()

    const spinner = () => root.querySelector('[data-part=run-status] svg')
    expect(spinner().getAttribute('class')).not.toContain('animate-spin')
    const angles = []
    for (const ticks of [0, 1, 2, 9]) {
      props.elapsedMs = ticks * PROGRESS_INTERVAL_MS + 1
      await nextTick()
      angles.push(spinner().style.transform)
    }
    expect(angles).toEqual(['rotate(0deg)', 'rotate(45deg)', 'rotate(90deg)', 'rotate(45deg)'])
    app.unmount()
  })
})
