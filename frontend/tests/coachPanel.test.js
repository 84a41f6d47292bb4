import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp, nextTick } from 'vue'
import { createPinia } from 'pinia'
import { fake } from './fake-bridge.js'
import CoachPanel from '../src/components/trainer/CoachPanel.vue'
import { useAppStore } from '../src/stores/app.js'
import { explanationError } from '../src/trainer/coachAnswer.js'

vi.mock('../src/bridge.js', async () => (await import('./fake-bridge.js')).bridge)

const TEXTS = {
  handHistory: '\nPreflop\n  BTN  Raise 3',
  userAction: 'Bet 10',
  solverStrategy: 'Check: 40%, Bet 10: 60%',
  heroRangeBreakdown: 'Set: 10.0%',
  villainRangeBreakdown: 'Draws: 20.0%',
}

let mounted = []
function mountPanel(onClose = () => {}) {
  const root = document.createElement('div')
  document.body.append(root)
  const app = createApp(CoachPanel, { ...TEXTS, onClose })
  app.use(createPinia())
  app.mount(root)
  mounted.push(app)
  const unmount = () => {
    mounted = mounted.filter((other) => other !== app)
    app.unmount()
  }
  return { root, app, unmount }
}
const settle = async () => {
  for (let i = 0; i < 5; i++) await nextTick()
}

beforeEach(() => {
  fake.reset()
})
afterEach(() => {
  for (const app of mounted) app.unmount()
  mounted = []
  document.body.innerHTML = ''
  vi.useRealTimers()
})

describe('the coach panel', () => {
  it('sends the five texts and shows only the explanation of the answer', async () => {
    fake.handlers.get_spot_explanation = () => ['Check back: your hand has showdown value.', 'the prompt that was sent']
    const { root } = mountPanel()
    expect(root.textContent).toContain('Analyzing...')
    await settle()
    expect(fake.sent('get_spot_explanation')).toEqual([{ cmd: 'get_spot_explanation', ...TEXTS }])
    expect(root.querySelector('[data-coach-explanation]').textContent).toBe('Check back: your hand has showdown value.')
    expect(root.textContent).not.toContain('the prompt that was sent')
  })

  it('shows a signed-out refusal unchanged, in the error colour', async () => {
    fake.handlers.get_spot_explanation = () => {
      throw 'Not authenticated — please sign in first'
    }
    const { root } = mountPanel()
    await settle()
    const error = root.querySelector('[data-coach-error]')
    expect(error.textContent).toBe('Not authenticated — please sign in first')
    expect(error.className).toContain('text-red-600')
  })

  it('asks again when the user signs in while it shows a refusal, and only then', async () => {
    let signedIn = false
    fake.handlers.get_spot_explanation = () => {
      if (!signedIn) throw 'Not authenticated — please sign in first'
      return ['Bet for value.', 'prompt']
    }
    const { root, app } = mountPanel()
    await settle()
    expect(root.querySelector('[data-coach-error]').textContent).toBe('Not authenticated — please sign in first')
    signedIn = true
    useAppStore(app.config.globalProperties.$pinia).userEmail = 'player@varnel.example'
    await settle()
    expect(root.querySelector('[data-coach-explanation]').textContent).toBe('Bet for value.')
    expect(fake.sent('get_spot_explanation')).toHaveLength(2)
    useAppStore(app.config.globalProperties.$pinia).userEmail = 'other@varnel.example'
    await settle()
    expect(fake.sent('get_spot_explanation')).toHaveLength(2)
  })

  it.each([
    { error: 'Timed out, try again later!', shown: 'Timed out, try again later!' },
    { error: new Error('socket closed'), shown: 'socket closed' },
    { error: { code: 7 }, shown: 'Failed to get explanation' },
    { error: null, shown: 'Failed to get explanation' },
  ])('a rejection $error reads "$shown"', ({ error, shown }) => {
    expect(explanationError(error)).toBe(shown)
  })

  it('says after 21 seconds that it can take a minute; closing stops the clock', async () => {
    vi.useFakeTimers()
    let answer
    fake.handlers.get_spot_explanation = () => new Promise((done) => (answer = done))
    const { root, unmount } = mountPanel()
    await settle()
    vi.advanceTimersByTime(20_999)
    await nextTick()
    expect(root.textContent).not.toContain('This can take around a minute')
    vi.advanceTimersByTime(1)
    await nextTick()
    expect(root.textContent).toContain('This can take around a minute')
    unmount()
    expect(vi.getTimerCount()).toBe(0)
    answer(['too late', 'prompt'])
    await settle()
    expect(root.textContent).toBe('')
  })

  it('closes through ×', async () => {
    fake.handlers.get_spot_explanation = () => ['x', 'p']
    const onClose = vi.fn()
    const { root } = mountPanel(onClose)
    root.querySelector('[data-action="close-coach"]').click()
    expect(onClose).toHaveBeenCalledOnce()
  })
})
