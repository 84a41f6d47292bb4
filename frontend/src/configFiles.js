// Saved tree configurations: one JSON object per `Configs/<name>.txt`, no sub-folders.
import { fs } from './bridge.js'
import { printNative } from './nativeConsole.js'
import { FILE_EXTENSION, joinPath, renameUnlessTaken, writeNewFile } from './pageFiles.js'

export const CONFIGS_FOLDER = 'Configs'

const pathOf = (fileName) => joinPath(CONFIGS_FOLDER, fileName)

// Creates the folder on first use; answers the config files, extension included.
export async function listConfigFiles() {
  if (!(await fs.exists(CONFIGS_FOLDER))) await fs.mkdir(CONFIGS_FOLDER, { recursive: true })
  const entries = await fs.readDir(CONFIGS_FOLDER)
  for (const entry of entries) await printNative(entry.name)
  return entries
    .map((entry) => entry.name)
    .filter((name) => name.endsWith(FILE_EXTENSION))
    .sort((a, b) => a.localeCompare(b))
}

// Throws when the file cannot be read or is not JSON.
export async function readConfigFile(fileName) {
  await printNative(`Trying from ${pathOf(fileName)}`)
  const config = JSON.parse(await fs.readTextFile(pathOf(fileName)))
  await printNative(`selected config contents ${JSON.stringify(config)}`)
  return config
}

// An existing file is left unchanged; answers whether it wrote.
export async function saveConfigFile(name, config) {
  const path = pathOf(name + FILE_EXTENSION)
  if (await fs.exists(path)) return false
  const text = JSON.stringify(config)
  await printNative(`configValue: ${text}`)
  await printNative(`savedText: ${text}`)
  return writeNewFile(path, text)
}

export const renameConfigFile = (fileName, name) =>
  renameUnlessTaken(pathOf(fileName), pathOf(name + FILE_EXTENSION))

export const deleteConfigFile = (fileName) => fs.remove(pathOf(fileName))
