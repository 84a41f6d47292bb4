// Starting and ending the processes of an end-to-end run, every wait bounded:
// whatever a step started is ended when the step fails.
import { spawn } from 'node:child_process'

const SCREEN_TIMEOUT_MS = 60_000
const EXIT_TIMEOUT_MS = 10_000

export function withTimeout(promise, ms, what) {
  let timer
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms)
  })
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer))
}

const ended = (child) => child.exitCode !== null || child.signalCode !== null

// Ends `child`: asked first, killed when it has not ended after a while.
export async function stop(child) {
  if (ended(child)) return
  const exited = new Promise((done) => child.once('exit', done))
  child.kill('SIGTERM')
  try {
    await withTimeout(exited, EXIT_TIMEOUT_MS, 'stopping a helper process')
  } catch {
    child.kill('SIGKILL')
    await withTimeout(exited, EXIT_TIMEOUT_MS, 'a killed helper process to end')
  }
}

function signalGroup(child, signal) {
  try {
    process.kill(-child.pid, signal)
    return true
  } catch {
    return false // the group is gone
  }
}

// Kills a process started with `detached: true` and everything it started,
// and waits for the process itself to end.
export async function killGroup(child) {
  const exited = ended(child) ? null : new Promise((done) => child.once('exit', done))
  signalGroup(child, 'SIGKILL')
  if (exited) await withTimeout(exited, EXIT_TIMEOUT_MS, 'a killed process group to end')
}

// Ends a process started with `detached: true` and everything it started. The
// application that WebKitWebDriver launches shares its process group: after a
// clean quit it is given time to write its storage and end on its own; left
// behind by a failed session it would hold the test runner's output open, so
// whatever still runs after that time is killed.
export async function stopGroup(child) {
  try {
    await stop(child)
    const deadline = Date.now() + EXIT_TIMEOUT_MS
    while (signalGroup(child, 0) && Date.now() < deadline) await new Promise((wait) => setTimeout(wait, 100))
  } finally {
    await killGroup(child)
  }
}

// A virtual X screen of the given size, for a whole run or for one application
// of its own. The server picks a free display itself (-displayfd), so runs side
// by side never race for one; it never starts over (-noreset), which would drop
// an application connecting just as another one left.
export async function startScreen(width, height, { readyTimeoutMs = SCREEN_TIMEOUT_MS } = {}) {
  const args = ['-displayfd', '3', '-nolisten', 'tcp', '-noreset', '-screen', '0', `${width}x${height}x24`]
  // A group of its own: a server that never reports its display is ended
  // with everything it started.
  const server = spawn('Xvfb', args, {
    stdio: ['ignore', 'ignore', 'inherit', 'pipe'],
    detached: true,
  })
  let number = ''
  try {
    await withTimeout(
      new Promise((ready, fail) => {
        server.once('error', fail)
        server.once('exit', (code, signal) => fail(new Error(`Xvfb ended (${code ?? signal}) before it reported its display`)))
        server.stdio[3].on('data', (bytes) => {
          number += bytes
          if (number.endsWith('\n')) ready()
        })
      }),
      readyTimeoutMs,
      'the virtual screen to report its display',
    )
  } catch (error) {
    await killGroup(server)
    throw error
  }
  return {
    display: `:${number.trim()}`,
    stop: () => stopGroup(server),
  }
}
