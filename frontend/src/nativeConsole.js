import { aside } from './aside.js'
import { printToConsole } from './invokes.js'

// Diagnostics for the native console; a failure to print is no reason to stop.
export const printNative = (message) => aside('print_to_console failed:', () => printToConsole(message))
