// The page's check of a bet-size text as the user types it: the accepted sizes
// in their normal form, or the first problem found.

const MAX_SIZES = 8

// A decimal number without sign, exponent or radix prefix.
const PLAIN_NUMBER = /^(\d+\.?\d*|\.\d+)$/
export const isPlainNumber = (text) => PLAIN_NUMBER.test(text)

// The number's shortest decimal form, digit for digit as typed: never in
// exponent form ("1e-7"), which the native reader takes for a geometric size.
function normal(plain) {
  const [whole, fraction = ''] = plain.split('.')
  const digits = whole.replace(/^0+(?=\d)/, '') || '0'
  const decimals = fraction.replace(/0+$/, '')
  return decimals ? `${digits}.${decimals}` : digits
}

function checkToken(token, raise) {
  if (token === '') return { error: 'Found empty string' }
  if (token.endsWith('x')) {
    if (!raise) return { error: `Multiplicative size is not allowed: ${token}` }
    const factor = token.slice(0, -1)
    if (!PLAIN_NUMBER.test(factor)) return { error: `Invalid multiplicative size: ${token}` }
    if (!(Number(factor) > 1)) return { error: `Multiplier must be greater than 1: ${token}` }
    return { size: `${normal(factor)}x` }
  }
  if (!PLAIN_NUMBER.test(token)) return { error: `Invalid bet size: ${token}` }
  return { size: normal(token) }
}

// -> {s, valid}: `s` is the sizes joined by ", " when valid, else the message.
export function sanitizeBetSizes(text, raise) {
  const trimmed = text.trim()
  if (trimmed === '') return { s: '', valid: true }
  const tokens = trimmed.split(',').flatMap((piece) => piece.trim().split(/\s+/).map((t) => t.toLowerCase()))
  if (tokens.at(-1) === '') tokens.pop()
  if (tokens.length > MAX_SIZES) return { s: 'Too many bet sizes', valid: false }
  const sizes = []
  for (const token of tokens) {
    const { size, error } = checkToken(token, raise)
    if (error) return { s: error, valid: false }
    sizes.push(size)
  }
  return { s: sizes.join(', '), valid: true }
}

// The page's sizes as the native bet-size text: a bare number is a percentage
// of the pot, sizes with a unit (a, c, e, r, x) stay as they are.
export function appendPercentSuffix(text) {
  if (text === '') return ''
  return text
    .split(',')
    .map((size) => size.trim())
    .map((size) => (/[acerx]$/.test(size) ? size : `${size}%`))
    .join(',')
}
