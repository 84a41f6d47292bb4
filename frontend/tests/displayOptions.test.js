import { describe, expect, it } from 'vitest'
import { readStoredDisplayOptions, readTableOptions, viewerStartOptions } from '../src/results/displayOptions.js'

function storage(entries) {
  return { getItem: (key) => (key in entries ? entries[key] : null) }
}

describe('display options in browser storage', () => {
  it('keeps the viewer’s start values when nothing is stored', () => {
    expect(readStoredDisplayOptions(storage({}))).toBeNull()
    expect(viewerStartOptions()).toMatchObject({ barHeight: 'absolute', suit: 'grouped', strategy: 'show' })
  })

  it('starts a stored record from its own defaults and takes only allowed values', () => {
    const stored = JSON.stringify({
      barHeight: 'full',
      suit: 'diagonal',
      contentBasics: 'ev',
      chartChance: 'eqr',
      playerBasics: 'ip',
      playerChance: 'oop',
    })
    expect(readStoredDisplayOptions(storage({ 'display-options': stored }))).toEqual({
      playerBasics: 'auto',
      playerChance: 'auto',
      barHeight: 'full',
      suit: 'grouped',
      strategy: 'show',
      contentBasics: 'ev',
      contentGraphs: 'eq',
      chartChance: 'eqr',
    })
  })

  it('reads an empty or unreadable record as the stored defaults (bars normalized)', () => {
    expect(readStoredDisplayOptions(storage({ 'display-options': '{}' })).barHeight).toBe('normalized')
    const quiet = console.error
    console.error = () => {}
    try {
      expect(readStoredDisplayOptions(storage({ 'display-options': '{oops' })).barHeight).toBe('normalized')
    } finally {
      console.error = quiet
    }
  })

  it('reads the table options of a table mode', () => {
    const entries = { 'display-options-table-basics': JSON.stringify({ barWidth: 'full', content: 'odds' }) }
    expect(readTableOptions(storage(entries), 'basics')).toEqual({ barWidth: 'full', content: 'percentage' })
    expect(readTableOptions(storage({}), 'basics')).toEqual({ barWidth: 'normalized', content: 'percentage' })
  })
})
