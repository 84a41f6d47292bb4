import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { emit, fs, invoke, listen } from '../src/bridge.js'

let posted

beforeEach(() => {
  posted = []
  window.webkit = { messageHandlers: { varnel: { postMessage: (text) => posted.push(JSON.parse(text)) } } }
})
afterEach(() => {
  delete window.webkit
})

const oneShots = () => Object.keys(window).filter((name) => /^_\d+$/.test(name))

describe('invoke', () => {
  it('posts the command with two fresh callback ids and its arguments at the top level', () => {
    invoke('range_update', { player: 0, row: 1, col: 2, weight: 50 })
    expect(posted).toHaveLength(1)
    const [message] = posted
    expect(message).toMatchObject({ cmd: 'range_update', player: 0, row: 1, col: 2, weight: 50 })
    for (const id of [message.callback, message.error]) {
      expect(Number.isInteger(id) && id >= 0 && id <= 0xffffffff).toBe(true)
      expect(typeof window[`_${id}`]).toBe('function')
    }
    expect(message.callback).not.toBe(message.error)
  })

  it.each([
    { answer: 'callback', value: 'linux', settles: 'resolves' },
    { answer: 'error', value: 'command x not found', settles: 'rejects' },
  ])('$settles when the shell calls the $answer function, and removes both', async ({ answer, value, settles }) => {
    const before = oneShots().length
    const call = invoke('os_name')
    const message = posted.at(-1)
    expect(oneShots().length).toBe(before + 2)
    window[`_${message[answer]}`](value)
    if (settles === 'resolves') await expect(call).resolves.toBe(value)
    else await expect(call).rejects.toBe(value)
    expect(window[`_${message.callback}`]).toBeUndefined()
    expect(window[`_${message.error}`]).toBeUndefined()
  })

  it('keeps calls in flight apart', async () => {
    const first = invoke('memory')
    const second = invoke('os_name')
    const [a, b] = posted
    expect(new Set([a.callback, a.error, b.callback, b.error]).size).toBe(4)
    window[`_${b.callback}`]('linux')
    window[`_${a.callback}`]([1, 2])
    await expect(first).resolves.toEqual([1, 2])
    await expect(second).resolves.toBe('linux')
  })

  it('rejects, leaving nothing behind, when there is no shell', async () => {
    delete window.webkit
    const before = oneShots().length
    await expect(invoke('os_name')).rejects.toBe('The native shell is not available')
    expect(oneShots().length).toBe(before)
  })
})

describe('shell page APIs', () => {
  it('travel in the shell namespace with their base folder', () => {
    fs.writeTextFile('Ranges/a.txt', 'AA')
    expect(posted[0]).toMatchObject({
      cmd: 'shell:fs_write_text_file',
      base: 'appData',
      path: 'Ranges/a.txt',
      contents: 'AA',
    })
  })

  it('delivers native events to listeners until they stop listening', () => {
    const seen = []
    const stop = listen('auth-callback', ({ payload }) => seen.push(payload))
    window.__varnelEvent('auth-callback', 'token-1')
    window.__varnelEvent('auth-error', 'ignored')
    stop()
    window.__varnelEvent('auth-callback', 'token-2')
    expect(seen).toEqual(['token-1'])
    emit('page-event', { a: 1 })
    expect(posted[0]).toMatchObject({ cmd: 'shell:emit', event: 'page-event', payload: { a: 1 } })
  })
})
