import { beforeEach, describe, expect, it, vi } from 'vitest'
import { aside } from '../src/aside.js'

beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => {}))

describe('aside', () => {
  it.each([
    { send: () => 'sent', logged: null, why: 'an answer' },
    { send: () => Promise.resolve(null), logged: null, why: 'a resolved command' },
    { send: () => Promise.reject('Failed to connect'), logged: 'Failed to connect', why: 'a rejected command' },
    { send: () => { throw new TypeError('no bridge') }, logged: new TypeError('no bridge'), why: 'a throw before sending' },
  ])('settles and never rejects on $why; a failure is logged', async ({ send, logged }) => {
    await expect(aside('counting failed:', send)).resolves.toBeUndefined()
    if (logged) expect(console.error).toHaveBeenCalledWith('counting failed:', logged)
    else expect(console.error).not.toHaveBeenCalled()
  })

  // The command leaves before the work's next one, and the work goes on at once.
  it('sends at once and returns while the command is still unanswered', () => {
    const order = []
    aside('counting failed:', () => {
      order.push('sent')
      return new Promise(() => {})
    })
    order.push('work')
    expect(order).toEqual(['sent', 'work'])
  })
})
