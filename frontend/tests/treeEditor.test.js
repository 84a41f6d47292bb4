import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp, nextTick } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { fake } from './fake-bridge.js'
import TreeEditor from '../src/components/config/TreeEditor.vue'
import { applyTreeConfigFile } from '../src/configFile.js'
import { useConfigStore } from '../src/stores/config.js'

vi.mock('../src/bridge.js', async () => (await import('./fake-bridge.js')).bridge)

// A saved configuration as the form writes it, before any change.
const STORED = {
  startingPot: 60, effectiveStack: 500, rakePercent: 0, rakeCap: 0,
  oopFlopBet: '33, 75', oopFlopRaise: '', oopTurnBet: '', oopTurnRaise: '', oopRiverBet: '', oopRiverRaise: '',
  ipFlopBet: '', ipFlopRaise: '', ipTurnBet: '', ipTurnRaise: '', ipRiverBet: '50', ipRiverRaise: '',
  addAllInThreshold: 0, forceAllInThreshold: 0, mergingThreshold: 0, expectedBoardLength: 0,
  addedLines: '', removedLines: '', usingICM: false, payouts: '', stacks: '', oopStackICM: 0, ipStackICM: 0,
}
const thousands = Array.from({ length: 1000 }, () => '2e,33%,2e3%,16e').join(',')

let mounted = []
async function openEditorOn(stored) {
  const pinia = createPinia()
  setActivePinia(pinia)
  applyTreeConfigFile(useConfigStore(), stored)
  const root = document.createElement('div')
  document.body.append(root)
  const app = createApp(TreeEditor)
  app.use(pinia)
  app.mount(root)
  mounted.push(app)
  for (let i = 0; i < 5; i++) await nextTick()
  return root
}

beforeEach(() => {
  fake.reset()
  // The build's own answer stands for every case that reaches the native side.
  fake.handlers.tree_new = () => false
})
afterEach(() => {
  for (const app of mounted) app.unmount()
  mounted = []
  document.body.innerHTML = ''
})

describe('the tree editor on a loaded configuration', () => {
  it.each([
    { change: { ipRiverRaise: thousands }, shown: 'IP river raise: Too many bet sizes', why: 'thousands of raises' },
    { change: { oopTurnRaise: '1,2,3,4,5,6,7,8,9' }, shown: 'OOP turn raise: Too many bet sizes', why: 'nine sizes' },
    {
      change: { oopFlopBet: '2.5x' },
      shown: 'OOP flop bet: Multiplicative size is not allowed: 2.5x',
      why: 'a raise form in a bet field',
    },
    { change: { ipFlopBet: 'a' }, shown: 'IP flop bet: Invalid bet size: a', why: 'a unit the page does not take' },
  ])('refuses a size text the loader kept as stored, sending nothing: $why', async ({ change, shown }) => {
    const root = await openEditorOn({ ...STORED, ...change })
    expect(fake.sent('tree_new')).toEqual([])
    expect(root.querySelector('[data-role="tree-refusal"]').textContent.trim()).toBe(`Error: ${shown}`)
  })

  it('sends the sizes it checked in their normal form', async () => {
    const root = await openEditorOn({ ...STORED, oopTurnBet: '25 50', ipFlopRaise: '3X, 2.50x,' })
    const [sent] = fake.sent('tree_new')
    expect(sent).toMatchObject({ oopFlopBet: '33%,75%', oopTurnBet: '25%,50%', ipFlopRaise: '3x,2.5x', ipRiverBet: '50%' })
    expect(root.querySelector('[data-role="tree-refusal"]').textContent.trim()).toBe(
      'Error: Failed to build tree (loaded broken tree?)',
    )
  })

  it('shows the native refusal when the build is refused', async () => {
    fake.handlers.tree_new = () => {
      throw 'Starting pot must be positive: 0'
    }
    const root = await openEditorOn({ ...STORED })
    expect(fake.sent('tree_new')).toHaveLength(1)
    expect(root.querySelector('[data-role="tree-refusal"]').textContent.trim()).toBe(
      'Error: Starting pot must be positive: 0',
    )
  })
})
