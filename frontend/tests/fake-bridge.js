// A stand-in for the native shell: commands answer from a table of handlers,
// files live in memory. Tests replace ../src/bridge.js with `bridge`.
export const fake = {
  calls: [],
  handlers: {},
  dirs: new Set(),
  // path -> text
  files: new Map(),
  version: '1.1.1',
  fsError: null,
  listeners: new Map(),
  opened: [],
  reset() {
    this.calls = []
    this.listeners = new Map()
    this.opened = []
    this.dirs = new Set()
    this.files = new Map()
    this.fsError = null
    this.version = '1.1.1'
    this.handlers = {
      log_event: () => null,
      log_event_with_metadata: () => null,
      print_to_console: () => null,
      check_version_update: () => ({ update_required: false, update_available: false }),
    }
  },
  sent(cmd) {
    return this.calls.filter((call) => call.cmd === cmd)
  },
  // Delivers an event from the native side to every listener.
  emit(event, payload) {
    for (const handler of this.listeners.get(event) ?? []) handler({ event, payload })
  },
  printed() {
    return this.sent('print_to_console').map((call) => call.message)
  },
}

async function invoke(cmd, args = {}) {
  fake.calls.push({ cmd, ...args })
  const handler = fake.handlers[cmd]
  if (!handler) throw `command ${cmd} not found`
  return handler(args)
}

export const bridge = {
  invoke,
  listen(event, handler) {
    if (!fake.listeners.has(event)) fake.listeners.set(event, new Set())
    fake.listeners.get(event).add(handler)
    return () => fake.listeners.get(event).delete(handler)
  },
  openUrl: async (url) => {
    fake.opened.push(url)
  },
  getVersion: async () => {
    if (fake.version === null) throw 'no version'
    return fake.version
  },
  BaseDir: { AppData: 'appData', Resource: 'resource' },
  fs: {
    exists: async (path) => fake.dirs.has(path) || fake.files.has(path),
    mkdir: async (path) => {
      fake.calls.push({ cmd: 'fs:mkdir', path })
      if (fake.fsError) throw fake.fsError
      fake.dirs.add(path)
    },
    readDir: async (path) => {
      if (fake.fsError) throw fake.fsError
      const childOf = (entry) => entry.startsWith(`${path}/`) && !entry.slice(path.length + 1).includes('/')
      const name = (entry) => entry.slice(path.length + 1)
      return [
        ...[...fake.dirs].filter(childOf).map((dir) => ({ name: name(dir), isDirectory: true, isFile: false })),
        ...[...fake.files.keys()].filter(childOf).map((file) => ({ name: name(file), isDirectory: false, isFile: true })),
      ]
    },
    readTextFile: async (path) => {
      if (!fake.files.has(path)) throw `cannot read ${path}`
      return fake.files.get(path)
    },
    writeTextFile: async (path, contents) => {
      fake.calls.push({ cmd: 'fs:write', path, contents })
      fake.files.set(path, contents)
    },
    remove: async (path, { recursive = false } = {}) => {
      fake.calls.push({ cmd: 'fs:remove', path, recursive })
      if (fake.files.delete(path)) return
      if (!fake.dirs.has(path)) throw `cannot remove ${path}: it does not exist`
      const below = (entry) => entry === path || entry.startsWith(`${path}/`)
      for (const dir of [...fake.dirs].filter(below)) fake.dirs.delete(dir)
      for (const file of [...fake.files.keys()].filter(below)) fake.files.delete(file)
    },
    rename: async (from, to) => {
      fake.calls.push({ cmd: 'fs:rename', from, to })
      const moved = (entry) => (entry === from || entry.startsWith(`${from}/`) ? to + entry.slice(from.length) : entry)
      fake.dirs = new Set([...fake.dirs].map(moved))
      fake.files = new Map([...fake.files].map(([file, text]) => [moved(file), text]))
    },
  },
}
