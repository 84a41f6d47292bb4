import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fake } from './fake-bridge.js'
import {
  createRangeFolder,
  deleteRangeEntry,
  listRangeFolder,
  parentPath,
  readRangeFile,
  renameRangeEntry,
  saveRangeFile,
  shownPath,
} from '../src/rangeFiles.js'
import { fileNameProblem } from '../src/pageFiles.js'

vi.mock('../src/bridge.js', async () => (await import('./fake-bridge.js')).bridge)

beforeEach(() => {
  fake.reset()
  fake.dirs = new Set(['Ranges', 'Ranges/HU', 'Ranges/6max', 'Ranges/6max/BTN'])
  fake.files = new Map([
    ['Ranges/open.txt', 'QQ+'],
    ['Ranges/notes.md', 'not a range'],
    ['Ranges/6max/co.txt', 'AKs'],
  ])
})

describe('range files', () => {
  it('lists the folders, then the range files without extension, and prints the path', async () => {
    expect(await listRangeFolder('Ranges')).toEqual({ folders: ['6max', 'HU'], files: ['open'] })
    expect(await listRangeFolder('Ranges/6max')).toEqual({ folders: ['BTN'], files: ['co'] })
    expect(fake.printed()).toEqual(['Ranges', 'Ranges/6max'])
  })

  it('reads a file and prints where from and what', async () => {
    expect(await readRangeFile('Ranges/6max', 'co')).toBe('AKs')
    expect(fake.printed()).toEqual(['Trying from Ranges/6max/co.txt', 'selected Range contents AKs'])
  })

  it('saves a new file but leaves an existing one unchanged', async () => {
    expect(await saveRangeFile('Ranges/6max/BTN', 'open', 'TT+')).toBe(true)
    expect(fake.files.get('Ranges/6max/BTN/open.txt')).toBe('TT+')
    expect(await saveRangeFile('Ranges', 'open', 'TT+')).toBe(false)
    expect(fake.files.get('Ranges/open.txt')).toBe('QQ+')
  })

  it.each([
    { selected: { folder: 'HU' }, name: '6max', renamed: false, why: 'a folder onto a folder' },
    { selected: { folder: 'HU' }, name: 'open.txt', renamed: false, why: 'a folder onto a file' },
    { selected: { folder: 'HU' }, name: 'heads-up', renamed: true, why: 'a folder to a free name' },
    { selected: { file: 'open' }, name: 'open', renamed: false, why: 'a file onto itself' },
    { selected: { file: 'open' }, name: 'HU', renamed: true, why: 'a file beside a folder of that name' },
  ])('renames $why: $renamed', async ({ selected, name, renamed }) => {
    const before = [[...fake.dirs], [...fake.files]]
    expect(await renameRangeEntry('Ranges', selected, name)).toBe(renamed)
    if (!renamed) expect([[...fake.dirs], [...fake.files]]).toEqual(before)
  })

  it('moves a renamed folder with its content', async () => {
    await renameRangeEntry('Ranges', { folder: '6max' }, 'six')
    expect(await listRangeFolder('Ranges/six')).toEqual({ folders: ['BTN'], files: ['co'] })
  })

  it('creates a folder, deletes a file, and deletes a folder with everything in it', async () => {
    await createRangeFolder('Ranges', 'MTT')
    await deleteRangeEntry('Ranges', { file: 'open' })
    await deleteRangeEntry('Ranges', { folder: '6max' })
    expect(await listRangeFolder('Ranges')).toEqual({ folders: ['HU', 'MTT'], files: [] })
    expect(fake.files.has('Ranges/6max/co.txt')).toBe(false)
  })

  it('walks paths up and shows them without the root', () => {
    expect(parentPath('Ranges/6max/BTN')).toBe('Ranges/6max')
    expect(shownPath('Ranges/6max/BTN')).toBe('/6max/BTN')
    expect(shownPath('Ranges')).toBe('')
  })
})

describe('names the user types', () => {
  const REFUSED = 'A name must not contain "/", "\\", "..", or a line break'
  it.each([
    { name: 'BTN vs BB', problem: null },
    { name: '3-bet 2.5x', problem: null },
    { name: '', problem: 'Enter a name' },
    { name: '   ', problem: 'Enter a name' },
    { name: 'a/b', problem: REFUSED },
    { name: 'a\\b', problem: REFUSED },
    { name: '..', problem: REFUSED },
    { name: '../Configs', problem: REFUSED },
    { name: 'a\0b', problem: REFUSED },
    { name: 'a\nb', problem: REFUSED },
    { name: 'a\rb', problem: REFUSED },
  ])('$name: $problem', ({ name, problem }) => {
    expect(fileNameProblem(name)).toBe(problem)
  })
})
