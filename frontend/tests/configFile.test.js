import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { fake } from './fake-bridge.js'
import { gameFieldProblems } from '../src/gameFieldChecks.js'
import { applyTreeConfigFile, clearTreeConfig, parseNumberList, treeConfigFile } from '../src/configFile.js'
import {
  deleteConfigFile,
  listConfigFiles,
  readConfigFile,
  renameConfigFile,
  saveConfigFile,
} from '../src/configFiles.js'
import { useConfigStore } from '../src/stores/config.js'

vi.mock('../src/bridge.js', async () => (await import('./fake-bridge.js')).bridge)

beforeEach(() => {
  setActivePinia(createPinia())
  fake.reset()
})

const KEYS = [
  'startingPot', 'effectiveStack', 'rakePercent', 'rakeCap',
  'oopFlopBet', 'oopFlopRaise', 'oopTurnBet', 'oopTurnRaise', 'oopRiverBet', 'oopRiverRaise',
  'ipFlopBet', 'ipFlopRaise', 'ipTurnBet', 'ipTurnRaise', 'ipRiverBet', 'ipRiverRaise',
  'addAllInThreshold', 'forceAllInThreshold', 'mergingThreshold', 'expectedBoardLength',
  'addedLines', 'removedLines', 'usingICM', 'payouts', 'stacks', 'oopStackICM', 'ipStackICM',
]

describe('a configuration file', () => {
  it('holds the 27 keys in their order and loads back into an equal configuration', () => {
    const config = useConfigStore()
    Object.assign(config, {
      startingPot: 60, effectiveStack: '950', rakePercent: 4.5, rakeCap: 3, oopFlopBet: '33, 75',
      ipTurnRaise: '2.5x', addedLines: 'B30-R90', expectedBoardLength: 3, usingICM: true,
      oopStackICM: 5000, ipStackICM: 4000,
    })
    const file = treeConfigFile(config, { payouts: '1000, 500', stacks: '5000,4000' })
    expect(Object.keys(file)).toEqual(KEYS)
    expect(file.effectiveStack).toBe('950')

    const loaded = useConfigStore(createPinia())
    const texts = applyTreeConfigFile(loaded, JSON.parse(JSON.stringify(file)))
    expect(texts).toEqual({ payouts: '1000, 500', stacks: '5000,4000' })
    expect(treeConfigFile(loaded, texts)).toEqual({ ...file, effectiveStack: 950 })
    expect([loaded.payoutsICM, loaded.stacksICM]).toEqual([[1000, 500], [5000, 4000]])
  })

  it('normalises valid sizes and keeps invalid ones as stored', () => {
    const config = useConfigStore()
    applyTreeConfigFile(config, { oopFlopBet: '50 75', oopFlopRaise: '3X', ipRiverBet: '2x' })
    expect([config.oopFlopBet, config.oopFlopRaise, config.ipRiverBet]).toEqual(['50, 75', '3x', '2x'])
  })

  it.each([
    { oop: 0, ip: 500, why: 'OOP stack 0' },
    { oop: 500, ip: [500], why: 'IP stack a list, not a number' },
  ])('sets both ICM stacks to 0 when one is unusable: $why', ({ oop, ip }) => {
    const config = useConfigStore()
    applyTreeConfigFile(config, { oopStackICM: oop, ipStackICM: ip })
    expect([config.oopStackICM, config.ipStackICM]).toEqual([0, 0])
  })

  // A file holds numbers, or numeric texts: read as the form reads them.
  it.each([
    { stored: { startingPot: '950', rakePercent: '2.5', rakeCap: '0.5' }, loaded: { startingPot: 950, rakePercent: 2.5, rakeCap: 0.5 }, why: 'numeric texts' },
    { stored: { rakeCap: '' }, loaded: { rakeCap: 0 }, why: 'an emptied cap, as it was saved' },
    { stored: { startingPot: '4.000', effectiveStack: '4,000' }, loaded: { startingPot: '4.000', effectiveStack: '4,000' }, why: 'four or four thousand: kept as stored, for the checks to refuse' },
    { stored: { oopStackICM: '4.000', ipStackICM: 500 }, loaded: { oopStackICM: '4.000', ipStackICM: 500 }, why: 'an ICM stack that does not read, kept with the other' },
    { stored: { oopStackICM: 500, ipStackICM: 'many' }, loaded: { oopStackICM: 500, ipStackICM: 'many' }, why: 'an ICM stack that is no number at all, kept as stored' },
    { stored: { oopStackICM: '4000', ipStackICM: 500 }, loaded: { oopStackICM: 4000, ipStackICM: 500 }, why: 'an ICM stack as text' },
    { stored: { startingPot: true, effectiveStack: [950], rakeCap: ['0.5'] }, loaded: { startingPot: NaN, effectiveStack: NaN, rakeCap: NaN }, why: 'a flag or a list where a number belongs: not a number' },
  ])('loads $why', ({ stored, loaded }) => {
    const config = useConfigStore()
    applyTreeConfigFile(config, stored)
    expect(Object.fromEntries(Object.keys(loaded).map((key) => [key, config[key]]))).toEqual(loaded)
  })

  // A stored text that does not read shows why, not as an empty field that
  // "must be positive".
  it('flags a stored number that does not read with its own reason', () => {
    const config = useConfigStore()
    applyTreeConfigFile(config, { startingPot: '4.000', effectiveStack: 1000, usingICM: true, oopStackICM: '2,000', ipStackICM: 3000, payouts: '50, 30, 20', stacks: '' })
    const problems = gameFieldProblems(config)
    expect([problems.startingPot, problems.oopStackICM]).toEqual([expect.stringContaining('4.000'), expect.stringContaining('2,000')])
    expect(config.ipStackICM).toBe(3000)
  })

  // A list that a file holds as an array is not its text: joined, the
  // entries' own thousands separators would read as more places.
  it.each([
    { stored: ['2,750', '1,250', '750'], why: 'entries with thousands separators' },
    { stored: [[500, 300], 200], why: 'nested entries' },
    { stored: { first: 500 }, why: 'an object' },
  ])('keeps the ICM lists of a file as texts the checks refuse: $why', ({ stored }) => {
    const config = useConfigStore()
    const texts = applyTreeConfigFile(config, { usingICM: true, payouts: stored, stacks: stored, oopStackICM: 5000, ipStackICM: 4000 })
    Object.assign(config, { startingPot: 100, effectiveStack: 1000, payoutsText: texts.payouts, stacksText: texts.stacks })
    const problems = gameFieldProblems(config)
    expect([problems.payouts, problems.stacks]).toEqual([expect.stringMatching(/^Payouts: /), expect.stringMatching(/^Stacks: /)])
  })

  it('loads missing numbers as NaN and missing lines as text the checks refuse', () => {
    const config = useConfigStore()
    applyTreeConfigFile(config, {})
    expect(config.startingPot).toBeNaN()
    expect([config.addedLines, config.usingICM, config.oopFlopBet]).toEqual(['undefined', false, ''])
  })

  it.each([
    { text: '1000, 500, 300, 0', list: [1000, 500, 300, 0] },
    { text: '10000,x, 2.5', list: [10000, 0, 2.5] },
    { text: '', list: [0] },
  ])('reads the list "$text"', ({ text, list }) => {
    expect(parseNumberList(text)).toEqual(list)
  })
})

describe('Clear', () => {
  it.each([{ usingICM: false }, { usingICM: true }])('resets the form (ICM $usingICM)', ({ usingICM }) => {
    const config = useConfigStore()
    Object.assign(config, {
      usingICM, board: [1, 2, 3], donkOption: true, oopTurnDonk: '50', oopRiverBet: '75', addedLines: 'X-X',
      expectedBoardLength: 3, mergingThreshold: 10, oopStackICM: 7, payoutsICM: [5, 3],
    })
    clearTreeConfig(config)
    expect(config).toMatchObject({
      startingPot: 40, effectiveStack: 100, rakePercent: 0, rakeCap: 0, oopRiverBet: '', addedLines: '',
      expectedBoardLength: 0, mergingThreshold: 0, addAllInThreshold: 0, forceAllInThreshold: 0,
      usingICM, board: [1, 2, 3], donkOption: true, oopTurnDonk: '50',
    })
    expect([config.oopStackICM, config.ipStackICM, config.payoutsICM]).toEqual(usingICM ? [100, 100, [0]] : [7, 0, [5, 3]])
  })
})

describe('config files', () => {
  it('creates the folder, prints every entry and lists the .txt files', async () => {
    expect(await listConfigFiles()).toEqual([])
    expect(fake.dirs.has('Configs')).toBe(true)
    fake.files.set('Configs/b.txt', '{}').set('Configs/a.txt', '{}').set('Configs/notes', '')
    expect(await listConfigFiles()).toEqual(['a.txt', 'b.txt'])
    expect(fake.printed()).toEqual(['b.txt', 'a.txt', 'notes'])
  })

  it('saves a new file, leaves an existing one, renames unless taken and deletes', async () => {
    fake.dirs.add('Configs')
    expect(await saveConfigFile('srp', { startingPot: 20 })).toBe(true)
    expect(fake.files.get('Configs/srp.txt')).toBe('{"startingPot":20}')
    expect(await saveConfigFile('srp', { startingPot: 99 })).toBe(false)
    expect(fake.files.get('Configs/srp.txt')).toBe('{"startingPot":20}')
    expect(await readConfigFile('srp.txt')).toEqual({ startingPot: 20 })
    expect(fake.printed()).toContain('Trying from Configs/srp.txt')
    expect(fake.printed()).toContain('selected config contents {"startingPot":20}')

    fake.files.set('Configs/3bp.txt', '{}')
    expect(await renameConfigFile('srp.txt', '3bp')).toBe(false)
    expect(await renameConfigFile('srp.txt', 'single raised')).toBe(true)
    await deleteConfigFile('3bp.txt')
    expect(await listConfigFiles()).toEqual(['single raised.txt'])
  })

  it('refuses a file that is not JSON', async () => {
    fake.files.set('Configs/broken.txt', 'startingPot=20')
    await expect(readConfigFile('broken.txt')).rejects.toThrow(SyntaxError)
  })
})
