import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { fake } from './fake-bridge.js'
import { useRangeEditing } from '../src/composables/useRangeEditing.js'
import { useAppStore } from '../src/stores/app.js'
import { SELECT_ALL_TEXT } from '../src/rangeText.js'

vi.mock('../src/bridge.js', async () => (await import('./fake-bridge.js')).bridge)

// A native slot reduced to what the editor sees: the grid of fractions, a text
// made of the cells in range, and the combination count.
const COMBOS = (index) => {
  const row = Math.floor(index / 13)
  const col = index % 13
  return row === col ? 6 : row < col ? 4 : 12
}
let native
beforeEach(() => {
  setActivePinia(createPinia())
  fake.reset()
  native = new Array(169).fill(0)
  Object.assign(fake.handlers, {
    range_update: ({ row, col, weight }) => {
      native[13 * (row - 1) + (col - 1)] = weight
      return null
    },
    range_to_string: () => native.map((w, i) => (w > 0 ? `${i}:${w}` : '')).filter(Boolean).join(','),
    range_num_combos: () => native.reduce((sum, w, i) => sum + w * COMBOS(i), 0),
    range_get_weights: () => [...native],
    range_clear: () => {
      native.fill(0)
      return null
    },
    range_invert: () => {
      native = native.map((w) => 1 - w)
      return null
    },
    range_from_string: ({ str }) => {
      if (str.includes('KK')) return 'Invalid range: KK-KK'
      native = new Array(169).fill(str === SELECT_ALL_TEXT ? 1 : 0.5)
      return null
    },
  })
})

describe('editing a range slot', () => {
  it('paints a cell natively and in the page copy, then shows the native text and count', async () => {
    const editing = useRangeEditing(1)
    await editing.setCell(1, 2, 50)
    expect(fake.sent('range_update')).toEqual([{ cmd: 'range_update', player: 1, row: 1, col: 2, weight: 0.5 }])
    expect(useAppStore().ranges[1][1]).toBe(50)
    expect(useAppStore().ranges[0][1]).toBe(0)
    expect(editing.text.value).toBe('1:0.5')
    expect(editing.combos.value).toBe(2)
  })

  it('refuses a text the page check fails without asking the native parser', async () => {
    const editing = useRangeEditing(0)
    expect(await editing.applyText('AKx')).toBe(false)
    expect(editing.error.value).toBe('Failed to parse range: AKx')
    expect(fake.sent('range_from_string')).toEqual([])
  })

  it("shows the native parser's refusal and keeps the grid", async () => {
    const editing = useRangeEditing(0)
    await editing.setCell(1, 1, 100)
    expect(await editing.applyText('KK-KK')).toBe(false)
    expect(editing.error.value).toBe('Invalid range: KK-KK')
    expect(useAppStore().ranges[0][0]).toBe(100)
  })

  it('sends the cleaned text and takes the grid and the canonical text back', async () => {
    const editing = useRangeEditing(3)
    editing.error.value = 'an old error'
    expect(await editing.applyText('AKs, QQ+ : 0.5')).toBe(true)
    expect(fake.sent('range_from_string')[0]).toMatchObject({ player: 3, str: 'AKs,QQ+:0.5' })
    expect(useAppStore().ranges[3].every((percent) => percent === 50)).toBe(true)
    expect(editing.text.value).toMatch(/^0:0.5,1:0.5/)
    expect(editing.error.value).toBe('')
  })

  it('marks the slot while its field shows a refused text, until a range is taken again', async () => {
    const app = useAppStore()
    const editing = useRangeEditing(1)
    const steps = [
      { step: () => editing.applyText('AA,KQs'), refused: false },
      { step: () => editing.applyText('AA,KK,QQ,JJ,TT:50%'), refused: true, why: 'page check' },
      { step: () => editing.applyText('AA'), refused: false },
      { step: () => editing.applyText('KK-KK'), refused: true, why: 'native parser' },
      { step: () => editing.setCell(1, 1, 100), refused: false, why: 'painting replaces the text' },
      { step: () => editing.applyText('AKx'), refused: true },
      { step: () => editing.clear(), refused: false },
    ]
    for (const { step, refused } of steps) {
      await step()
      expect(app.rangeTextRefused[1]).toBe(refused)
      expect(editing.error.value !== '').toBe(refused)
    }
    expect(app.rangeTextRefused[0]).toBe(false)
  })

  it('counts a range the slot already holds when it opens with its text', async () => {
    native[0] = 1
    native[1] = 0.5
    const editing = useRangeEditing(3, '0:1,1:0.5')
    await vi.waitFor(() => expect(editing.combos.value).toBe(8))
    expect(editing.text.value).toBe('0:1,1:0.5')
  })

  it('selects all 1326 combinations, inverts to none and clears', async () => {
    const editing = useRangeEditing(0)
    await editing.selectAll()
    expect(editing.combos.value).toBe(1326)
    await editing.invert()
    expect(useAppStore().ranges[0].every((percent) => percent === 0)).toBe(true)
    expect(editing.combos.value).toBe(0)
    await editing.setCell(2, 2, 100)
    await editing.clear()
    expect(useAppStore().ranges[0].every((percent) => percent === 0)).toBe(true)
    expect([editing.text.value, editing.combos.value, native[14]]).toEqual(['', 0, 0])
  })

  it('keeps the reply of the last refresh when an earlier one answers later', async () => {
    const editing = useRangeEditing(0)
    const texts = []
    fake.handlers.range_to_string = () => new Promise((answer) => texts.push(answer))
    const first = editing.setCell(1, 1, 100)
    await vi.waitFor(() => expect(texts).toHaveLength(1))
    const second = editing.setCell(1, 2, 100)
    await vi.waitFor(() => expect(texts).toHaveLength(2))
    texts[1]('second')
    await second
    texts[0]('first')
    await first
    expect(editing.text.value).toBe('second')
  })
})
