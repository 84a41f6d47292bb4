// Runs end-to-end test files one after another on a virtual screen of the
// run's own, each file under a time limit, the whole run under another:
//   VARNEL_BUILD_DIR=build/release node tests/e2e/run-files.mjs [--file-limit=SECONDS] [--suite-limit=SECONDS] FILE...
// Each file runs under the build's varnel-e2e-reaper, which ends every process
// the file left running when it ends, passed, failed or ended for passing its
// limit: a process cannot leave it by changing its group, its session or its
// environment. A file that passes its limit is reported by name. Files the
// run has no time left for are reported as not run.
// Exits with 1 when a file failed, ran out of time or was not run.
import { spawn } from 'node:child_process'
import { accessSync, constants } from 'node:fs'
import { join } from 'node:path'
import { parseArgs } from 'node:util'
import { startScreen, stop } from './processes.mjs'

// The whole suite takes about 5 minutes on two cores and no file more than
// one; a crowded machine takes a few times that. The limits stay far below
// the 90 minutes CI gives the whole test command.
const { values, positionals: files } = parseArgs({
  options: {
    'file-limit': { type: 'string', default: '600' },
    'suite-limit': { type: 'string', default: '1800' },
  },
  allowPositionals: true,
})
const fileLimitMs = Number(values['file-limit']) * 1000
const suiteLimitMs = Number(values['suite-limit']) * 1000

const say = (line) => console.log(`run-e2e: ${line}`)

const reaper = join(process.env.VARNEL_BUILD_DIR ?? 'build/release', 'tests/varnel-e2e-reaper')
try {
  accessSync(reaper, constants.X_OK)
} catch {
  say(`${reaper} is missing; build it, or set VARNEL_BUILD_DIR to the build folder`)
  process.exit(1)
}

// The reaper of the file running now.
let running = null

// Runs `file` under the reaper, in a process group of its own; answers
// 'passed', 'failed' or 'timed out'. The reaper's exit comes once whatever
// the file left running is ended; past the limit it is asked to end the file.
async function runFile(file, display, limitMs) {
  // A test file run by itself runs its tests: no test runner process between.
  const child = spawn(reaper, [process.execPath, file], {
    env: { ...process.env, DISPLAY: display },
    stdio: 'inherit',
    detached: true,
  })
  running = child
  const exited = new Promise((done) => child.once('exit', (code) => done(code)))
  let timer
  const timedOut = new Promise((done) => (timer = setTimeout(() => done('timed out'), limitMs)))
  const outcome = await Promise.race([exited.then((code) => (code === 0 ? 'passed' : 'failed')), timedOut])
  clearTimeout(timer)
  if (outcome === 'timed out') await stop(child)
  running = null
  return outcome
}

const screen = await startScreen(1600, 1000)
// Interrupted, the run ends the running file's processes and its screen.
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, async () => {
    if (running) await stop(running)
    await screen.stop()
    process.exit(1)
  })
}
const problems = []
const suiteDeadline = Date.now() + suiteLimitMs
try {
  for (const file of files) {
    const leftMs = suiteDeadline - Date.now()
    if (leftMs <= 0) {
      problems.push(`${file}: not run, the run passed its time limit`)
      continue
    }
    const limitMs = Math.min(fileLimitMs, leftMs)
    const outcome = await runFile(file, screen.display, limitMs)
    if (outcome === 'timed out') {
      const line = `${file}: passed its time limit of ${Math.round(limitMs / 1000)} s and was ended`
      say(line)
      problems.push(line)
    } else if (outcome === 'failed') {
      problems.push(`${file}: failed`)
    }
  }
} finally {
  await screen.stop()
}
if (problems.length > 0) {
  say(`${problems.length} of ${files.length} files did not pass:`)
  for (const problem of problems) say(`  ${problem}`)
  process.exit(1)
}
say(`all ${files.length} files passed`)
