import { describe, expect, it } from 'vitest'
import { DEFAULT_HOTKEYS } from '../src/stores/app.js'
import { actionHint, trainerKeyCommand } from '../src/trainer/trainerKeys.js'

const NAMES = ['Check', 'Bet 10', 'Bet 25', 'All In 90']
const deciding = { isPlaying: true, isPreflopMode: false, canGoNext: false, isBusy: false, decided: false, actionNames: NAMES }
const command = (key, table = deciding, hotkeys = DEFAULT_HOTKEYS) => trainerKeyCommand(key, hotkeys, table)

describe('trainer keys', () => {
  it.each([
    { key: '1', table: deciding, expected: { type: 'action', index: 0 }, why: 'digit 1 is the first action' },
    { key: '4', table: deciding, expected: { type: 'action', index: 3 }, why: 'up to the number of actions' },
    { key: '5', table: deciding, expected: null, why: 'a digit past the last action' },
    { key: 'x', table: deciding, expected: { type: 'action', index: 0 }, why: 'checkFold takes the check' },
    { key: 'X', table: deciding, expected: { type: 'action', index: 0 }, why: 'letter keys in any case' },
    { key: 'z', table: deciding, expected: { type: 'action', index: 3 }, why: 'allIn' },
    { key: 'c', table: deciding, expected: null, why: 'no call to make' },
    { key: 'c', table: { ...deciding, actionNames: ['Fold', 'Call', 'Raise 30'] }, expected: { type: 'action', index: 1 }, why: 'call, not the all-in inside "call"' },
    { key: 'x', table: { ...deciding, actionNames: ['Call', 'Fold'] }, expected: { type: 'action', index: 1 }, why: 'checkFold takes the fold' },
    { key: '2', table: { ...deciding, decided: true }, expected: { type: 'swallow' }, why: 'after the decision the action keys do nothing' },
    { key: 'c', table: { ...deciding, actionNames: [] }, expected: { type: 'swallow' }, why: 'no actions: swallowed' },
    { key: 'Enter', table: { ...deciding, isPlaying: false }, expected: { type: 'start' }, why: 'next starts a hand' },
    { key: 'Enter', table: { ...deciding, canGoNext: true }, expected: { type: 'next' }, why: 'next after a decision' },
    { key: 'Enter', table: deciding, expected: null, why: 'next before a decision' },
    { key: 'enter', table: { ...deciding, isPlaying: false }, expected: null, why: 'next matches exactly' },
    { key: 'r', table: deciding, expected: { type: 'restart' }, why: 'restart while playing' },
    { key: 'R', table: deciding, expected: { type: 'restart' }, why: 'restart in upper case' },
    { key: 'r', table: { ...deciding, isPreflopMode: true }, expected: null, why: 'no restart in the preflop drill' },
    { key: 'Escape', table: deciding, expected: { type: 'stop' }, why: 'cancel stops' },
    { key: 'Escape', table: { ...deciding, isBusy: true }, expected: null, why: 'not while a node is processed' },
    { key: 'ESCAPE', table: deciding, expected: null, why: 'cancel matches exactly' },
    { key: 'q', table: deciding, expected: null, why: 'other keys are left alone' },
  ])('$key: $why', ({ key, table, expected }) => {
    expect(command(key, table)).toEqual(expected)
  })

  it('an unset hotkey matches nothing', () => {
    expect(command('x', deciding, { ...DEFAULT_HOTKEYS, checkFold: '' })).toBeNull()
  })

  it.each([
    { name: 'Call', index: 1, hint: 'c' },
    { name: 'Check', index: 0, hint: 'x' },
    { name: 'Fold', index: 0, hint: 'x' },
    { name: 'All In 90', index: 3, hint: 'z' },
    { name: 'Bet 10', index: 1, hint: '2' },
  ])('button hint of $name is $hint', ({ name, index, hint }) => {
    expect(actionHint(name, index, DEFAULT_HOTKEYS)).toBe(hint)
  })

  it('shows rebound keys as symbols', () => {
    const hotkeys = { ...DEFAULT_HOTKEYS, call: ' ', checkFold: 'Escape', allIn: 'ArrowUp' }
    expect(['Call', 'Fold', 'All In 5'].map((name) => actionHint(name, 0, hotkeys))).toEqual(['␣', 'esc', '↑'])
  })
})
