// The built headless driver (`varnel-cmd`), for tests that check the page
// against the native side itself rather than against a model of it. The build
// folder is VARNEL_BUILD_DIR (relative to the repository), else build/release,
// as the end-to-end tests find it; the test command builds it before it runs
// these tests.
import { execFileSync } from 'node:child_process'
import { existsSync } from 'node:fs'
import { dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..')

function driverPath() {
  const driver = resolve(root, process.env.VARNEL_BUILD_DIR ?? 'build/release', 'src/varnel-cmd')
  if (!existsSync(driver)) throw new Error(`${driver} is missing: build the application first`)
  return driver
}

// The native command table, as the driver prints it: the one list the page's
// wrappers are checked against.
export function commandManifest() {
  return JSON.parse(execFileSync(driverPath(), ['--manifest'], { encoding: 'utf8' }))
}

// Runs `messages` ({cmd, ...arguments}) one after another in one fresh
// driver; answers each reply as {ok, value}, ok false for a rejection.
export function runCommands(messages) {
  const script = messages.map((message, i) => JSON.stringify({ ...message, callback: 2 * i + 1, error: 2 * i + 2 }))
  const output = execFileSync(driverPath(), [], {
    input: `${script.join('\n')}\n`,
    encoding: 'utf8',
    maxBuffer: 256 * 1024 * 1024,
  })
  const replies = new Map()
  for (const line of output.split('\n')) {
    const match = line.match(/^@reply (callback|error) (\d+) (.*)$/)
    if (match) replies.set(Number(match[2]), { ok: match[1] === 'callback', value: JSON.parse(match[3]) })
  }
  return messages.map((message, i) => {
    const reply = replies.get(2 * i + 1) ?? replies.get(2 * i + 2)
    if (!reply) throw new Error(`the driver did not answer ${JSON.stringify(message)}`)
    return reply
  })
}
