import { describe, expect, it } from 'vitest'
import { actionLabels, facesJam, rangeList, rfiPositions, villainChoices } from '../src/preflop/viewerRanges.js'

const names = (choice) => rangeList(choice).map((range) => range.name)

describe('the viewer offers', () => {
  it.each([
    { table: 'HU', expected: ['SB'] },
    { table: '6max', expected: ['UTG', 'HJ', 'CO', 'BTN', 'SB'] },
  ])('RFI positions of $table', ({ table, expected }) => expect(rfiPositions(table)).toEqual(expected))

  it.each([
    { position: 'SB', expected: ['BB'] },
    { position: 'HJ', expected: ['SB', 'BB', 'CO', 'BTN'] },
    { position: 'BTN', expected: ['SB', 'BB'] },
  ])('villains against $position', ({ position, expected }) => expect(villainChoices('6max', position)).toEqual(expected))

  it.each([
    { why: 'only the open without a villain', choice: { tournament: false, stack: '100bb', position: 'CO' }, expected: ['CO RFI'] },
    {
      why: 'every range for cash 100bb',
      choice: { tournament: false, stack: '100bb', position: 'CO', villain: 'BTN' },
      expected: ['CO RFI', 'BTN vs CO RFI', 'CO vs BTN 3B', 'BTN vs CO 4B', 'CO vs BTN 5B Jam'],
    },
    {
      why: 'no 4-bet or 5-bet at tournament 20bb',
      choice: { tournament: true, stack: '20bb', position: 'SB', villain: 'BB' },
      expected: ['SB RFI', 'BB vs SB RFI', 'SB vs BB 3B'],
    },
    {
      why: 'the 5-bet jam at 40bb for the blinds only',
      choice: { tournament: true, stack: '40bb', position: 'SB', villain: 'BB' },
      expected: ['SB RFI', 'BB vs SB RFI', 'SB vs BB 3B', 'BB vs SB 4B', 'SB vs BB 5B Jam'],
    },
    {
      why: 'no 5-bet jam at 40bb for others',
      choice: { tournament: true, stack: '40bb', position: 'CO', villain: 'BB' },
      expected: ['CO RFI', 'BB vs CO RFI', 'CO vs BB 3B', 'BB vs CO 4B'],
    },
  ])('$why', ({ choice, expected }) => expect(names(choice)).toEqual(expected))

  it('names each chart by aggressor and responder', () => {
    const files = rangeList({ tournament: false, stack: '100bb', position: 'CO', villain: 'BTN' }).map((r) => r.file)
    expect(files).toEqual([
      'CO/RFI.txt',
      'CO/BTN/FACINGRFI.txt',
      'BTN/CO/FACING3B.txt',
      'CO/BTN/FACING4B.txt',
      'BTN/CO/FACING5B.txt',
    ])
  })
})

describe('action labels', () => {
  const cash = { tournament: false, stack: '100bb', position: 'CO' }
  const mtt20 = { tournament: true, stack: '20bb', position: 'SB' }
  const raises = { allinOnly: false, anyAggression: true }
  const jams = { allinOnly: true, anyAggression: true }
  const passive = { allinOnly: false, anyAggression: false }
  const range = (choice, name) => rangeList({ ...choice, villain: choice.position === 'SB' ? 'BB' : 'BTN' }).find((r) => r.name === name)
  it.each([
    { choice: cash, name: 'CO RFI', chart: raises, expected: ['Raise 3', 'Fold'] },
    { choice: mtt20, name: 'SB RFI', chart: jams, expected: ['All-in', 'Fold'] },
    { choice: cash, name: 'BTN vs CO RFI', chart: raises, expected: ['Raise 10', 'Call', 'Fold'] },
    { choice: cash, name: 'CO vs BTN 3B', chart: raises, expected: ['Raise 25', 'Call', 'Fold'] },
    { choice: mtt20, name: 'SB vs BB 3B', chart: raises, expected: ['All-in', 'Call', 'Fold'], why: 'the 4-bet is the stack' },
    { choice: cash, name: 'BTN vs CO 4B', chart: jams, expected: ['All-in', 'Call', 'Fold'] },
    { choice: cash, name: 'BTN vs CO 4B', chart: passive, expected: ['Call', 'Fold'] },
    { choice: cash, name: 'CO vs BTN 5B Jam', chart: passive, expected: ['Call', 'Fold'] },
    { choice: mtt20, name: 'BB vs SB RFI', chart: passive, expected: ['Call', 'Fold'], why: 'the open it answers is a jam' },
    { choice: cash, name: 'CO vs BTN 3B', chart: passive, expected: ['Call', 'Fold'] },
  ])('$name $expected', ({ choice, name, chart, expected }) => {
    const labels = actionLabels(range(choice, name), choice, chart)
    expect(labels).toEqual(expected)
    expect(facesJam(labels)).toBe(expected.length === 2 && expected[0] === 'Call')
  })
})
