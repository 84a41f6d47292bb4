import { afterEach, describe, expect, it } from 'vitest'
import { createApp, nextTick } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import ConfigGamePanel from '../src/components/config/ConfigGamePanel.vue'
import { useConfigStore } from '../src/stores/config.js'
import { applyTreeConfigFile, clearTreeConfig, treeConfigFile } from '../src/configFile.js'
import { saveProblem } from '../src/configChecks.js'

// The game panel's number fields in a page: what each holds for the checks
// and for a saved file, typed as a user types, and what it shows when the
// configuration changes under it.
let app
afterEach(() => {
  app?.unmount()
  document.body.innerHTML = ''
})

async function mountPanel() {
  const root = document.createElement('div')
  document.body.append(root)
  const pinia = createPinia()
  setActivePinia(pinia)
  app = createApp(ConfigGamePanel, { locked: false })
  app.use(pinia)
  app.mount(root)
  await nextTick()
  const field = (role) => root.querySelector(`[data-role=${role}]`)
  const type = async (role, text) => {
    field(role).value = text
    field(role).dispatchEvent(new Event('input'))
    await nextTick()
  }
  return { field, type, config: useConfigStore() }
}

const KEYS = { 'starting-pot': 'startingPot', 'effective-stack': 'effectiveStack', rake: 'rakePercent', 'rake-cap': 'rakeCap' }

describe('the number fields of the game panel', () => {
  it.each([
    { role: 'starting-pot', typed: '1500', held: 1500 },
    { role: 'starting-pot', typed: ' 1500 ', held: 1500 },
    { role: 'starting-pot', typed: '4.000', held: '4.000' },
    { role: 'effective-stack', typed: '4,000', held: '4,000' },
    { role: 'effective-stack', typed: '1 500', held: '1 500' },
    { role: 'effective-stack', typed: '99.5', held: 99.5 },
    { role: 'rake', typed: '2.5', held: 2.5 },
    { role: 'rake', typed: '2,5', held: '2,5' },
    { role: 'rake-cap', typed: '4.000', held: '4.000' },
    { role: 'rake-cap', typed: '0.5', held: 0.5 },
    { role: 'rake-cap', typed: '', held: '' },
  ])('$role typed "$typed" keeps the text and holds $held', async ({ role, typed, held }) => {
    const { field, type, config } = await mountPanel()
    await type(role, typed)
    expect(field(role).value).toBe(typed)
    expect(config[KEYS[role]]).toBe(held)
    // a saved file holds a number wherever the text read as one, as the
    // number inputs gave; a text that does not read cannot be saved
    if (typeof held === 'number') {
      expect(treeConfigFile(config, { payouts: '', stacks: '' })[KEYS[role]]).toBe(held)
    }
    if (typeof held === 'string' && held !== '') expect(saveProblem(config)).toMatch(new RegExp(`^[^:]+: ${typed}`))
  })

  it('shows what Clear and a loaded file put into the fields, and what the file held', async () => {
    const { field, type, config } = await mountPanel()
    await type('starting-pot', '4.000')
    clearTreeConfig(config)
    await nextTick()
    expect([field('starting-pot').value, config.startingPot]).toEqual(['40', 40])
    applyTreeConfigFile(config, { startingPot: '950', effectiveStack: 1000, rakePercent: 2.5, rakeCap: '' })
    await nextTick()
    expect(Object.keys(KEYS).map((role) => field(role).value)).toEqual(['950', '1000', '2.5', '0'])
    expect(Object.values(KEYS).map((key) => config[key])).toEqual([950, 1000, 2.5, 0])
  })
})
