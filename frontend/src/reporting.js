// Usage events and the page's own error reports. Neither ever throws: a
// failure to report is printed and swallowed.
import { logEventCommand, logEventWithMetadata } from './invokes.js'

export async function logEvent(eventType) {
  try {
    await logEventCommand(eventType)
    console.log(`Event logged: ${eventType}`)
  } catch (error) {
    console.error(`Failed to log event ${eventType}:`, error)
  }
}

export async function reportPageError(message, stack, context) {
  const metadata = JSON.stringify({
    message,
    stack: stack || 'no stack trace',
    context: context || 'unknown',
  })
  try {
    await logEventWithMetadata('ERROR', metadata)
    console.log('Successfully logged error')
  } catch (error) {
    console.error('Error logging error:', error)
  }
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
