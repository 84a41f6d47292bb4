// What the range and config file panels share: the check of a name the user
// types, and writes that never replace an existing file. The shell's scope
// check stays the guard; this check only tells the user early.
import { fs } from './bridge.js'

export const FILE_EXTENSION = '.txt'

// A name is one entry inside the current folder: nothing that could lead
// elsewhere or break a line.
export function fileNameProblem(name) {
  if (name.trim() === '') return 'Enter a name'
  if (/[/\\\0\r\n]/.test(name) || name.includes('..')) {
    return 'A name must not contain "/", "\\", "..", or a line break'
  }
  return null
}

export const joinPath = (folder, name) => `${folder}/${name}`

// Both answer whether they changed anything: an existing target is left as it is.
export async function writeNewFile(path, contents) {
  if (await fs.exists(path)) return false
  await fs.writeTextFile(path, contents)
  return true
}

export async function renameUnlessTaken(from, to) {
  if (await fs.exists(to)) return false
  await fs.rename(from, to)
  return true
}
