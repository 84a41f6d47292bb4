import { describe, expect, it } from 'vitest'
import {
  bunchingRamUsage,
  bunchingShare,
  comboLine,
  exploitabilityPercent,
  formatBytes,
  iterationText,
} from '../src/solver/formats.js'

describe('run-solver texts', () => {
  it.each([
    { iteration: -1, text: 'Allocating memory...' },
    { iteration: -2, text: 'Collecting bunching data...' },
    { iteration: 0, text: 'Iteration: 0' },
    { iteration: 123, text: 'Iteration: 123' },
  ])('iteration $iteration', ({ iteration, text }) => {
    expect(iterationText(iteration)).toBe(text)
  })

  it.each([
    { chips: 0.3, pot: 100, percent: '0.30' },
    { chips: 1.23456, pot: 20, percent: '6.17' },
    { chips: 0, pot: 20, percent: '0.00' },
  ])('$chips chips of a pot of $pot: $percent %', ({ chips, pot, percent }) => {
    expect(exploitabilityPercent(chips, pot)).toBe(percent)
  })

  it.each([
    { bytes: 0, text: '0 B' },
    { bytes: 1023, text: '1023 B' },
    { bytes: 1536, text: '1.5 KB' },
    { bytes: 250 * 1024 * 1024, text: '250.0 MB' },
    { bytes: 24479916032, text: '22.8 GB' },
  ])('$bytes bytes read $text', ({ bytes, text }) => {
    expect(formatBytes(bytes)).toBe(text)
  })
})

describe('bunching texts', () => {
  it.each([
    { combos: 0, line: '0.0 combos (0.0%) ' },
    { combos: 169.5, line: '169.5 combos (12.8%) ' },
    { combos: 1325.4, line: '1325.4 combos (100%) ', why: 'at or above 99.95% reads 100' },
    { combos: 1324.5, line: '1324.5 combos (99.9%) ' },
  ])('$combos combos', ({ combos, line }) => {
    expect(comboLine(combos)).toBe(line)
  })

  it('names the memory the tables take for 0 to 4 folded players', () => {
    expect([0, 1, 2, 3, 4].map(bunchingRamUsage)).toEqual(['-', '60MB', '60MB', '190MB', '3.5GB'])
  })

  it.each([
    { phase: 0, percent: 0, share: 0 },
    { phase: 1, percent: 0, share: 0 },
    { phase: 2, percent: 50, share: 0.5 },
    { phase: 3, percent: 100, share: 1 },
  ])('phase $phase at $percent % is $share of the way', ({ phase, percent, share }) => {
    expect(bunchingShare(phase, percent)).toBe(share)
  })
})
