import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { DEFAULT_HOTKEYS, useAppStore } from '../src/stores/app.js'
import { assignHotkey, badgeText, hasDefaultHotkeys } from '../src/hotkeys.js'
import { createHotkeyCapture } from '../src/composables/useHotkeyCapture.js'

let app
beforeEach(() => {
  setActivePinia(createPinia())
  localStorage.clear()
  app = useAppStore()
  vi.useRealTimers()
})

const press = (key) => {
  const event = new KeyboardEvent('keydown', { key, cancelable: true })
  window.dispatchEvent(event)
  return event
}
const stored = () => JSON.parse(localStorage.getItem('qelHotkeys'))

describe('hotkey assignment', () => {
  it.each([
    { key: ' ', text: 'space' },
    { key: 'Escape', text: 'esc' },
    { key: 'Enter', text: '↵' },
    { key: 'ArrowUp', text: '↑' },
    { key: 'ArrowDown', text: '↓' },
    { key: 'ArrowLeft', text: '←' },
    { key: 'ArrowRight', text: '→' },
    { key: 'c', text: 'c' },
    { key: 'F2', text: 'F2' },
    { key: '', text: 'unset' },
  ])('badge of $key reads $text', ({ key, text }) => {
    expect(badgeText(key)).toBe(text)
  })

  it('refuses every digit 1-9 and takes 0 and other keys', () => {
    for (const digit of '123456789') expect(assignHotkey(DEFAULT_HOTKEYS, 'call', digit)).toBeNull()
    expect(assignHotkey(DEFAULT_HOTKEYS, 'call', '0').call).toBe('0')
    expect(assignHotkey(DEFAULT_HOTKEYS, 'call', 'c')).toEqual(DEFAULT_HOTKEYS)
  })

  it('a reserved digit warns for two seconds while the row keeps listening', () => {
    vi.useFakeTimers()
    const capture = createHotkeyCapture(app)
    capture.listen('call')
    expect(press('5').defaultPrevented).toBe(true)
    expect(capture.warning.value).toBe('Number keys 1-9 are reserved for Bet/Raise')
    expect(capture.listening.value).toBe('call')
    vi.advanceTimersByTime(1999)
    expect(capture.warning.value).not.toBe('')
    vi.advanceTimersByTime(1)
    expect(capture.warning.value).toBe('')
    expect(app.hotkeys).toEqual(DEFAULT_HOTKEYS)
    expect(localStorage.getItem('qelHotkeys')).toBeNull()
    press('v')
    expect(app.hotkeys.call).toBe('v')
    capture.dispose()
  })

  it("taking Check / Fold's key leaves it unset, stores all six and stops listening", () => {
    const capture = createHotkeyCapture(app)
    capture.listen('checkFold')
    capture.listen('call') // a click on another badge moves the listening there
    press('x')
    expect(app.hotkeys).toEqual({ ...DEFAULT_HOTKEYS, call: 'x', checkFold: '' })
    expect(stored()).toEqual(app.hotkeys)
    expect(capture.listening.value).toBeNull()
    press('q')
    expect(app.hotkeys.call).toBe('x')
    expect(hasDefaultHotkeys(app.hotkeys)).toBe(false)
  })

  it('leaving the screen ends the listening; reset writes the defaults', () => {
    const capture = createHotkeyCapture(app)
    capture.listen('next')
    press(' ')
    expect(app.hotkeys.next).toBe(' ')
    capture.listen('cancel')
    capture.stop()
    press('k')
    expect(app.hotkeys.cancel).toBe('Escape')
    capture.reset()
    expect(app.hotkeys).toEqual(DEFAULT_HOTKEYS)
    expect(stored()).toEqual(DEFAULT_HOTKEYS)
    expect(hasDefaultHotkeys(app.hotkeys)).toBe(true)
  })
})
