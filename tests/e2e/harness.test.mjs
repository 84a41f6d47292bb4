// The harness and the runner end what they start when a start or a file does
// not: a virtual screen that never reports its display (a stand-in program in
// place of Xvfb) fails within its bound and leaves no process behind; a file
// that never ends is named, ended with every process it started, and the run
// goes on to its end; and a file that passes or is ended leaves nothing
// running, not even a process that moved to a session of its own and cleared
// its environment, or one orphaned by a double fork.
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { delimiter, join } from 'node:path'
import { describe, it } from 'node:test'
import { startScreen, until, withTimeout } from './harness.mjs'

// Those of `pids` that still run, and whatever still runs in the process group
// of the first: what a process listing shows of them.
function stillRunning(pids) {
  const listing = execFileSync('ps', ['-e', '-o', 'pid=,pgid=,stat='], { encoding: 'utf8' })
  return listing
    .trim()
    .split('\n')
    .map((line) => line.trim().split(/\s+/))
    .filter(([pid, group, stat]) => !stat.startsWith('Z') && (pids.includes(Number(pid)) || Number(group) === pids[0]))
    .map(([pid]) => Number(pid))
}

const readPids = (file) => existsSync(file) && readFileSync(file, 'utf8').trim().split(/\s+/).map(Number)

function withTempDir(body) {
  const dir = mkdtempSync(join(tmpdir(), 'varnel-e2e-harness-'))
  return body(dir).finally(() => rmSync(dir, { recursive: true, force: true }))
}

// Runs the runner on `args` to its end: its exit code and what it printed.
async function runFiles(args, env) {
  // The runner's files run as in a run of their own, not as part of this test.
  const { NODE_TEST_CONTEXT, ...outer } = process.env
  const runner = spawn(process.execPath, [join(import.meta.dirname, 'run-files.mjs'), ...args], {
    env: { ...outer, ...env },
    stdio: ['ignore', 'pipe', 'inherit'],
  })
  let output = ''
  runner.stdout.on('data', (chunk) => (output += chunk))
  const exited = new Promise((done) => runner.once('exit', (code) => done(code)))
  const code = await withTimeout(exited, 120_000, 'the runner to end').finally(() => runner.kill('SIGKILL'))
  return { code, output }
}

describe('a start that does not come', () => {
  it('of the virtual screen fails within its bound and leaves no process behind', () =>
    withTempDir(async (dir) => {
      // The stand-in starts a helper, as a server may, and never writes to its display descriptor.
      const pidsFile = join(dir, 'pids')
      writeFileSync(join(dir, 'Xvfb'), `#!/bin/sh\nsleep 600 &\necho "$$ $!" > '${pidsFile}'\nwait\n`)
      chmodSync(join(dir, 'Xvfb'), 0o755)
      const path = process.env.PATH
      process.env.PATH = dir + delimiter + path
      const begun = Date.now()
      try {
        const failure = startScreen(640, 480, { readyTimeoutMs: 3000 }).then(
          () => assert.fail('the stand-in reported a display'),
          (error) => error,
        )
        const pids = await until(() => readPids(pidsFile), 'the stand-in to start')
        const error = await failure
        assert.deepEqual(stillRunning(pids), [], `the stand-in ${pids[0]} and its helper ${pids[1]} ended`)
        assert.ok(Date.now() - begun < 30_000, `failed after ${Date.now() - begun} ms`)
        assert.match(error.message, /the virtual screen to report its display took longer than 3000 ms/)
      } finally {
        process.env.PATH = path
      }
    }))

  it('of a test file is reported by name once the file passes its limit, with every process it started ended, and the run ends', () =>
    withTempDir(async (dir) => {
      const pidsFile = join(dir, 'pids')
      const fixture = join(import.meta.dirname, 'fixtures/never-ends.mjs')
      const { code, output } = await runFiles(['--file-limit=4', '--suite-limit=4', fixture, fixture], {
        NEVER_ENDS_PIDS: pidsFile,
      })
      assert.equal(code, 1, output)
      assert.match(output, new RegExp(`${fixture}: passed its time limit of 4 s and was ended`))
      assert.match(output, new RegExp(`${fixture}: not run, the run passed its time limit`))
      const pids = readPids(pidsFile)
      assert.ok(pids, 'the file wrote its process ids')
      assert.deepEqual(stillRunning(pids), [], `the file ${pids[0]} and its helpers ${pids.slice(1)} ended`)
    }))
})

describe('what a file leaves running', () => {
  const fixture = join(import.meta.dirname, 'fixtures/leaves-processes.mjs')
  // The limit leaves a busy machine time to start both processes.
  const cases = [
    { ends: 'passed', limit: 60, code: 0, printed: /all 1 files passed/ },
    { ends: 'never', limit: 10, code: 1, printed: new RegExp(`${fixture}: passed its time limit of 10 s and was ended`) },
  ]
  for (const { ends, limit, code: expectedCode, printed } of cases) {
    it(`is ended once the file has ${ends === 'never' ? 'passed its time limit' : 'passed'}, whatever session or environment it moved to`, () =>
      withTempDir(async (dir) => {
        const pidsFile = join(dir, 'pids')
        try {
          const { code, output } = await runFiles([`--file-limit=${limit}`, fixture], {
            LEAVES_PROCESSES_PIDS: pidsFile,
            LEAVES_PROCESSES_ENDS: ends,
          })
          assert.equal(code, expectedCode, output)
          assert.match(output, printed)
          const pids = readPids(pidsFile)
          assert.equal(pids.length, 2, 'both processes started')
          assert.deepEqual(stillRunning(pids), [], `the processes ${pids} ended`)
        } finally {
          // What the runner failed to end, the test ends.
          for (const pid of stillRunning(readPids(pidsFile) || [])) process.kill(pid, 'SIGKILL')
        }
      }))
  }
})
