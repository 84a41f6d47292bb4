// The page's only door to the native shell. Commands and the shell's own page
// APIs travel as one JSON message each; the shell answers by calling one of two
// one-shot functions that the call registered on the global object.

const SHELL_PREFIX = 'shell:'
const EVENT_SINK = '__varnelEvent'

function randomId() {
  const id = new Uint32Array(1)
  crypto.getRandomValues(id)
  return id[0]
}

// A name still taken by an earlier pending call is drawn again, so that two
// calls in flight can never answer each other.
function freeId(taken) {
  for (;;) {
    const id = randomId()
    if (id !== taken && !(`_${id}` in window)) return id
  }
}

function post(message) {
  const handler = window.webkit?.messageHandlers?.varnel
  if (!handler) throw new Error('The native shell is not available')
  handler.postMessage(JSON.stringify(message))
}

export function invoke(cmd, args = {}) {
  return new Promise((resolve, reject) => {
    const callback = freeId()
    const error = freeId(callback)
    const settle = (finish) => (value) => {
      delete window[`_${callback}`]
      delete window[`_${error}`]
      finish(value)
    }
    window[`_${callback}`] = settle(resolve)
    window[`_${error}`] = settle(reject)
    try {
      post({ cmd, callback, error, ...args })
    } catch (e) {
      settle(reject)(e.message)
    }
  })
}

function shell(api, args) {
  return invoke(SHELL_PREFIX + api, args)
}

// Events from the native side (and from emit) arrive through one global sink.
const listeners = new Map()

window[EVENT_SINK] = (event, payload) => {
  for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, payload })
}

export function listen(event, handler) {
  if (!listeners.has(event)) listeners.set(event, new Set())
  listeners.get(event).add(handler)
  return () => listeners.get(event)?.delete(handler)
}

export const emit = (event, payload = null) => shell('emit', { event, payload })

export const getName = () => shell('app_name')
export const getVersion = () => shell('app_version')
export const openUrl = (url) => shell('open_url', { url })

// File access is scoped by the shell: AppData reaches only the Ranges and
// Configs folders, Resource only the preflop charts, read-only.
export const BaseDir = Object.freeze({ AppData: 'appData', Resource: 'resource' })

export const fs = {
  exists: (path, base = BaseDir.AppData) => shell('fs_exists', { base, path }),
  mkdir: (path, { recursive = false } = {}, base = BaseDir.AppData) =>
    shell('fs_mkdir', { base, path, recursive }),
  readDir: (path, base = BaseDir.AppData) => shell('fs_read_dir', { base, path }),
  readTextFile: (path, base = BaseDir.AppData) => shell('fs_read_text_file', { base, path }),
  writeTextFile: (path, contents, base = BaseDir.AppData) =>
    shell('fs_write_text_file', { base, path, contents }),
  remove: (path, { recursive = false } = {}, base = BaseDir.AppData) =>
    shell('fs_remove', { base, path, recursive }),
  rename: (from, to, base = BaseDir.AppData) => shell('fs_rename', { base, from, to }),
}

export const dialog = {
  open: ({ title = '', directory = false } = {}) => shell('dialog_open', { title, directory }),
  save: ({ title = '', defaultName = '' } = {}) => shell('dialog_save', { title, defaultName }),
}

export const windowInfo = {
  innerSize: () => shell('window_inner_size'),
  isMaximized: () => shell('window_is_maximized'),
  isFocused: () => shell('window_is_focused'),
}

export const notification = {
  isPermissionGranted: () => shell('notification_is_permission_granted'),
  requestPermission: () => shell('notification_request_permission'),
}
