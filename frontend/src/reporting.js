// Usage events and the page's own error reports. Neither ever throws nor
// needs awaiting: a failure to report is printed and swallowed (see aside.js).
import { aside } from './aside.js'
import { logEventCommand, logEventWithMetadata } from './invokes.js'

export function logEvent(eventType) {
  return aside(`Failed to log event ${eventType}:`, async () => {
    await logEventCommand(eventType)
    console.log(`Event logged: ${eventType}`)
  })
}

export function reportPageError(message, stack, context) {
  const metadata = JSON.stringify({
    message,
    stack: stack || 'no stack trace',
    context: context || 'unknown',
  })
  return aside('Error logging error:', async () => {
    await logEventWithMetadata('ERROR', metadata)
    console.log('Successfully logged error')
  })
}

const messageOf = (error) => error?.message ?? String(error)

// Errors that escape every screen end here.
export function installErrorHandlers(app, target = window) {
  app.config.errorHandler = (error, _instance, info) => {
    console.error('Vue error:', error)
    reportPageError(messageOf(error), error?.stack, `Vue: ${info}`)
  }
  target.addEventListener('error', (event) => {
    console.error('Unhandled error:', event.error ?? event.message)
    reportPageError(
      event.message,
      event.error?.stack,
      `Global: ${event.filename}:${event.lineno}:${event.colno}`,
    )
  })
  target.addEventListener('unhandledrejection', (event) => {
    console.error('Unhandled promise rejection:', event.reason)
    reportPageError(messageOf(event.reason), event.reason?.stack, 'Promise rejection')
  })
}
