// Rebinding a hotkey: a clicked badge listens, and the next key pressed
// anywhere in the window becomes its key.
import { onBeforeUnmount, ref } from 'vue'
import { DEFAULT_HOTKEYS } from '../stores/app.js'
import { assignHotkey, RESERVED_WARNING, storeHotkeys } from '../hotkeys.js'

const WARNING_MS = 2000

export function createHotkeyCapture(app, target = window) {
  const listening = ref(null)
  const warning = ref('')
  let warningTimer = null

  function warn() {
    warning.value = RESERVED_WARNING
    clearTimeout(warningTimer)
    warningTimer = setTimeout(() => (warning.value = ''), WARNING_MS)
  }

  function onKey(event) {
    event.preventDefault()
    const hotkeys = assignHotkey(app.hotkeys, listening.value, event.key)
    if (!hotkeys) return warn()
    app.hotkeys = hotkeys
    storeHotkeys(hotkeys)
    stop()
  }

  function listen(action) {
    if (listening.value === null) target.addEventListener('keydown', onKey)
    listening.value = action
  }

  function stop() {
    if (listening.value === null) return
    target.removeEventListener('keydown', onKey)
    listening.value = null
  }

  function reset() {
    stop()
    app.hotkeys = { ...DEFAULT_HOTKEYS }
    storeHotkeys(app.hotkeys)
  }

  function dispose() {
    stop()
    clearTimeout(warningTimer)
  }

  return { listening, warning, listen, stop, reset, dispose }
}

export function useHotkeyCapture(app) {
  const capture = createHotkeyCapture(app)
  onBeforeUnmount(capture.dispose)
  return capture
}
