// Measures how long a sign-in link's token stays readable in /proc/PID/cmdline,
// which every local user can read: from the moment the application's program
// runs until it has overwritten the link in its argument memory. First starts
// (no instance running) and second starts (the link goes to a running window)
// are measured in turns; a second start's whole lifetime is given too.
//
//   VARNEL_BUILD_DIR=build/release xvfb-run -a node tests/tools/token-exposure.mjs [runs] [--load]
//
// --load keeps one busy loop per processor running meanwhile. Prefix the whole
// command with `taskset -c 0,1` for a two-core machine. Only loopback is used:
// the application talks to the test fakes.
import { spawn } from 'node:child_process'
import { randomBytes } from 'node:crypto'
import { readFileSync } from 'node:fs'
import { availableParallelism } from 'node:os'
import { join } from 'node:path'
import { buildDir, makeHome, startFakes, until } from '../e2e/harness.mjs'

const runs = Number(process.argv.find((arg) => /^\d+$/.test(arg)) ?? 10)
const loaded = process.argv.includes('--load')
const app = join(buildDir, 'src/varnel')

// Starts the application; its standard error is collected in `log`.
function start(env, args) {
  const child = spawn(app, args, { env, stdio: ['ignore', 'ignore', 'pipe'] })
  const run = { child, log: '', exit: null }
  child.stderr.on('data', (chunk) => (run.log += chunk))
  run.exited = new Promise((done) => child.once('exit', (code) => done((run.exit = { code, at: performance.now() }))))
  return run
}

// Spawns the application with a link and reads its command line as fast as it
// can until the token is gone from it: the milliseconds from the spawn (which
// returns once the program runs) to the first read without the token.
function exposure(env) {
  const secret = randomBytes(24).toString('base64url')
  const began = performance.now()
  const run = start(env, [`varnel://auth/callback?token=eyJ0.eyJ1.${secret}`])
  const cmdline = `/proc/${run.child.pid}/cmdline`
  for (;;) {
    let text = ''
    try {
      text = readFileSync(cmdline, 'latin1')
    } catch {
      // ended and reaped
    }
    if (!text.includes(secret)) return { run, began, ms: performance.now() - began }
  }
}

const summary = (values) => {
  const sorted = [...values].sort((a, b) => a - b)
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]
  return `min ${sorted[0].toFixed(0)}  median ${at(0.5).toFixed(0)}  max ${sorted.at(-1).toFixed(0)} ms`
}

const fakes = await startFakes()
const home = makeHome()
const env = { ...process.env, ...home.env, ...fakes.env, NO_PROXY: '127.0.0.1,localhost', GIO_USE_NETWORK_MONITOR: 'base' }
const hogs = loaded
  ? Array.from({ length: availableParallelism() }, () => spawn(process.execPath, ['-e', 'for (;;);'], { stdio: 'ignore' }))
  : []
const started = []
try {
  const first = []
  for (let i = 0; i < runs; i++) {
    const { run, ms } = exposure(env)
    started.push(run)
    first.push(ms)
    await until(() => run.log.includes('Deep link handler setup complete') || run.exit, 'the first start', 60_000)
    run.child.kill('SIGTERM')
    await run.exited
  }

  const window = start(env, [])
  started.push(window)
  await until(() => window.log.includes('Deep link handler setup complete') || window.exit, 'the running window', 60_000)
  const second = []
  const lifetime = []
  for (let i = 0; i < runs; i++) {
    const { run, began, ms } = exposure(env)
    started.push(run)
    const { code, at } = await until(() => run.exit, 'the second start to end', 60_000)
    if (code !== 0) throw new Error(`a second start ended with ${code}: ${run.log}`)
    second.push(ms)
    lifetime.push(at - began)
  }
  // The links the window took, once all arrived or the window has had ten seconds more.
  const found = () => window.log.split('Found URL in file').length - 1
  await until(() => found() >= runs, 'every link handed over', 10_000).catch(() => {})
  console.log(`${runs} runs${loaded ? ', under load' : ''}; the token readable in /proc/PID/cmdline:`)
  console.log(`  first start:  ${summary(first)}`)
  console.log(`  second start: ${summary(second)}`)
  console.log(`  second start, spawn to exit: ${summary(lifetime)} (${found()} of ${runs} links arrived)`)
} finally {
  for (const run of started) if (!run.exit) run.child.kill('SIGKILL')
  for (const hog of hogs) hog.kill('SIGKILL')
  await Promise.all(started.map((run) => run.exited))
  await fakes.stop()
  await home.remove()
}
