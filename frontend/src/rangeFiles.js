// Saved ranges: folder `Ranges` with sub-folders to any depth, one range text
// per `<name>.txt`.
import { fs } from './bridge.js'
import { printNative } from './nativeConsole.js'
import { FILE_EXTENSION, joinPath, renameUnlessTaken, writeNewFile } from './pageFiles.js'

export const RANGES_ROOT = 'Ranges'

const byName = (a, b) => a.localeCompare(b)
const fileOf = (folder, name) => joinPath(folder, name + FILE_EXTENSION)

export const parentPath = (path) => path.slice(0, path.lastIndexOf('/'))
// The path as the header shows it, after the leading "Ranges".
export const shownPath = (path) => path.slice(RANGES_ROOT.length)

// -> {folders, files}: the sub-folders, then the range files without their extension.
export async function listRangeFolder(path) {
  await printNative(path)
  const entries = await fs.readDir(path)
  return {
    folders: entries.filter((entry) => entry.isDirectory).map((entry) => entry.name).sort(byName),
    files: entries
      .filter((entry) => !entry.isDirectory && entry.name.endsWith(FILE_EXTENSION))
      .map((entry) => entry.name.slice(0, -FILE_EXTENSION.length))
      .sort(byName),
  }
}

export async function readRangeFile(folder, name) {
  const path = fileOf(folder, name)
  await printNative(`Trying from ${path}`)
  const text = await fs.readTextFile(path)
  await printNative(`selected Range contents ${text}`)
  return text
}

export const createRangeFolder = (folder, name) => fs.mkdir(joinPath(folder, name))

// `selected` is {folder} or {file}; a folder may take neither the name of a
// folder nor that of a file, a file not that of another file.
export function renameRangeEntry(folder, selected, name) {
  if (selected.folder !== undefined) {
    return renameUnlessTaken(joinPath(folder, selected.folder), joinPath(folder, name))
  }
  return renameUnlessTaken(fileOf(folder, selected.file), fileOf(folder, name))
}

export const saveRangeFile = (folder, name, text) => writeNewFile(fileOf(folder, name), text)

export function deleteRangeEntry(folder, selected) {
  if (selected.folder !== undefined) return fs.remove(joinPath(folder, selected.folder), { recursive: true })
  return fs.remove(fileOf(folder, selected.file))
}
