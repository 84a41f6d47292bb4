import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fake } from './fake-bridge.js'
import { installErrorHandlers, reportPageError } from '../src/reporting.js'

vi.mock('../src/bridge.js', async () => (await import('./fake-bridge.js')).bridge)

beforeEach(() => {
  fake.reset()
  for (const level of ['log', 'error']) vi.spyOn(console, level).mockImplementation(() => {})
})

const reported = () =>
  fake.sent('log_event_with_metadata').map((call) => ({ eventType: call.eventType, ...JSON.parse(call.metadata) }))

describe('reportPageError', () => {
  it.each([
    { args: ['boom', 'at x', 'here'], metadata: { message: 'boom', stack: 'at x', context: 'here' } },
    { args: ['boom', undefined, undefined], metadata: { message: 'boom', stack: 'no stack trace', context: 'unknown' } },
  ])('sends an ERROR event with $metadata.context', async ({ args, metadata }) => {
    await reportPageError(...args)
    expect(reported()).toEqual([{ eventType: 'ERROR', ...metadata }])
    expect(console.log).toHaveBeenCalledWith('Successfully logged error')
  })

  it('never throws when reporting fails', async () => {
    fake.handlers.log_event_with_metadata = () => {
      throw 'offline'
    }
    await expect(reportPageError('boom')).resolves.toBeUndefined()
    expect(console.error).toHaveBeenCalledWith('Error logging error:', 'offline')
  })
})

describe('global handlers', () => {
  const install = () => {
    const target = new EventTarget()
    const app = { config: {} }
    installErrorHandlers(app, target)
    return { target, app }
  }
  const settled = () => new Promise((resolve) => setTimeout(resolve))

  it('report an unhandled rejection with the context "Promise rejection"', async () => {
    const { target } = install()
    const event = new Event('unhandledrejection')
    event.reason = new Error('nobody caught me')
    target.dispatchEvent(event)
    await settled()
    expect(reported()).toEqual([
      { eventType: 'ERROR', message: 'nobody caught me', stack: event.reason.stack, context: 'Promise rejection' },
    ])
  })

  it('report a rejection with a plain text reason by its text', async () => {
    const { target } = install()
    const event = new Event('unhandledrejection')
    event.reason = 'command x not found'
    target.dispatchEvent(event)
    await settled()
    expect(reported()).toEqual([
      { eventType: 'ERROR', message: 'command x not found', stack: 'no stack trace', context: 'Promise rejection' },
    ])
  })

  it('report an uncaught error with its place', async () => {
    const { target } = install()
    const error = new Error('bad')
    target.dispatchEvent(new ErrorEvent('error', { message: 'Uncaught Error: bad', error, filename: 'app.js', lineno: 3, colno: 7 }))
    await settled()
    expect(reported()).toEqual([
      { eventType: 'ERROR', message: 'Uncaught Error: bad', stack: error.stack, context: 'Global: app.js:3:7' },
    ])
  })

  it('report a component error with the framework information', async () => {
    const { app } = install()
    const error = new Error('render failed')
    app.config.errorHandler(error, null, 'render function')
    await settled()
    expect(reported()).toEqual([
      { eventType: 'ERROR', message: 'render failed', stack: error.stack, context: 'Vue: render function' },
    ])
  })
})
