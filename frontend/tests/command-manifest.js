// The native command table, as the built driver prints it (`varnel-cmd
// --manifest`): the one list the page's wrappers are checked against. The
// build folder is VARNEL_BUILD_DIR (relative to the repository), else
// build/release, as the end-to-end tests find it.
import { execFileSync } from 'node:child_process'
import { existsSync } from 'node:fs'
import { dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..')

export function commandManifest() {
  const driver = resolve(root, process.env.VARNEL_BUILD_DIR ?? 'build/release', 'src/varnel-cmd')
  if (!existsSync(driver)) throw new Error(`${driver} is missing: build the application first`)
  return JSON.parse(execFileSync(driver, ['--manifest'], { encoding: 'utf8' }))
}
