// Runs end-to-end test files one after another on a virtual screen of the
// run's own, each file under a time limit, the whole run under another:
//   node tests/e2e/run-files.mjs [--file-limit=SECONDS] [--suite-limit=SECONDS] FILE...
// A file that passes its limit is reported by name and ended with every
// process it started, detached ones included: each carries the file's tag in
// its environment. Files the run has no time left for are reported as not run.
// Exits with 1 when a file failed, ran out of time or was not run.
import { spawn } from 'node:child_process'
import { randomUUID } from 'node:crypto'
import { readdirSync, readFileSync } from 'node:fs'
import { parseArgs } from 'node:util'
import { killGroup, startScreen } from './processes.mjs'

const FILE_TAG = 'VARNEL_E2E_FILE'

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

// The processes whose environment holds `tag`, whatever group or session
// they moved to.
function tagged(tag) {
  const entry = Buffer.from(`\0${FILE_TAG}=${tag}\0`)
  return readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => {
      try {
        return Buffer.concat([Buffer.from('\0'), readFileSync(`/proc/${pid}/environ`)]).includes(entry)
      } catch {
        return false // it ended meanwhile, or is not ours to read
      }
    })
    .map(Number)
}

function kill(pid) {
  try {
    process.kill(pid, 'SIGKILL')
  } catch {
    // it ended meanwhile
  }
}

// The file running now: {child, tag}.
let running = null

// Runs `file` in a process group of its own; answers 'passed', 'failed' or
// 'timed out'. Whatever the file leaves running is killed.
async function runFile(file, display, limitMs) {
  const tag = randomUUID()
  // A test file run by itself runs its tests: no test runner process between.
  const child = spawn(process.execPath, [file], {
    env: { ...process.env, DISPLAY: display, [FILE_TAG]: tag },
    stdio: 'inherit',
    detached: true,
  })
  running = { child, tag }
  const exited = new Promise((done) => child.once('exit', (code) => done(code)))
  let timer
  const timedOut = new Promise((done) => (timer = setTimeout(() => done('timed out'), limitMs)))
  const outcome = await Promise.race([exited.then((code) => (code === 0 ? 'passed' : 'failed')), timedOut])
  clearTimeout(timer)
  if (outcome === 'timed out') await killGroup(child)
  running = null
  const left = tagged(tag)
  if (left.length > 0) {
    say(`${file} left processes behind (${left.join(', ')}); ending them`)
    left.forEach(kill)
  }
  return outcome
}

const screen = await startScreen(1600, 1000)
// Interrupted, the run ends the running file's processes and its screen.
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, async () => {
    if (running) {
      await killGroup(running.child)
      tagged(running.tag).forEach(kill)
    }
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
