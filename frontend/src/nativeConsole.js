import { printToConsole } from './invokes.js'

// Diagnostics for the native console; a failure to print is no reason to stop.
export async function printNative(message) {
  try {
    await printToConsole(message)
  } catch (error) {
    console.error('print_to_console failed:', error)
  }
}
