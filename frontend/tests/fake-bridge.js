// A stand-in for the native shell: commands answer from a table of handlers,
// files live in memory. Tests replace ../src/bridge.js with `bridge`.
export const fake = {
  calls: [],
  handlers: {},
  dirs: new Set(),
  version: '1.1.1',
  fsError: null,
  reset() {
    this.calls = []
    this.dirs = new Set()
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
  getVersion: async () => {
    if (fake.version === null) throw 'no version'
    return fake.version
  },
  BaseDir: { AppData: 'appData', Resource: 'resource' },
  fs: {
    exists: async (path) => fake.dirs.has(path),
    mkdir: async (path) => {
      fake.calls.push({ cmd: 'fs:mkdir', path })
      if (fake.fsError) throw fake.fsError
      fake.dirs.add(path)
    },
    readDir: async (path) => {
      if (fake.fsError) throw fake.fsError
      return [...fake.dirs]
        .filter((dir) => dir.startsWith(`${path}/`))
        .map((dir) => ({ name: dir.slice(path.length + 1), isDirectory: true, isFile: false }))
    },
  },
}
