// How the numbers typed into the config form are read: the pot, the stacks,
// the rake and its cap, and the ICM tab's payouts and stacks lists. A text that could
// mean two things, as "12,500, 8,750" (two stacks or four?) or "4.000" (four
// chips or four thousand?), is refused with advice rather than read one way;
// the advice in parentheses is itself accepted.
import { isPlainNumber } from './betSizes.js'

// The largest whole number the native side takes for a chip count or a payout.
export const MAX_NATIVE_INT = 2 ** 31 - 1

const NO_THOUSANDS_SEPARATORS = 'entries are separated by commas and take no thousands separators (1000, not 1,000)'
const NO_DECIMAL_POINT = 'chips and payouts are whole numbers, written without separators (1000, not 1.000)'
const NO_BLANKS = 'separate entries with commas (500, 300) and write no thousands separators (1000, not 1 000)'

export const entriesOf = (text) => (text.trim() === '' ? [] : text.split(',').map((entry) => entry.trim()))

const isNegative = (text) => text.startsWith('-') && isPlainNumber(text.slice(1).trim())

// A point before three digits is a thousands separator in much of the world;
// a point in a number that is whole anyway ("4.0") says nothing either.
const hasMisleadingPoint = (text) =>
  isPlainNumber(text) && text.includes('.') && (/\.\d{3}$/.test(text) || Number.isInteger(Number(text)))

// Numbers typed with blanks between them, as "50 30 20" or "1 000": one
// entry, which conversion would read as 0.
const hasBlanksBetweenNumbers = (text) => {
  const pieces = text.split(/\s+/)
  return pieces.length > 1 && pieces.every(isPlainNumber)
}

// What is wrong with one number, `text`, headed by its field's name and
// quoted as `typed`; null when it reads as a number, whole unless the field
// takes `decimals`.
function numberTextProblem(text, name, { decimals = false, typed = text } = {}) {
  if (hasBlanksBetweenNumbers(text)) return `${name}: ${typed} has blanks between numbers; ${NO_BLANKS}`
  if (isNegative(text)) return `${name}: ${typed} is negative`
  if (!isPlainNumber(text)) return `${name}: ${typed} is not a number`
  if (!decimals && hasMisleadingPoint(text)) return `${name}: ${typed} has a decimal point; ${NO_DECIMAL_POINT}`
  return null
}

// "1,000" splits into the entries 1 and 000, which would read as a payout of
// 1 and an unpaid place. No entry of two digits or more starts with 0 but
// such a piece: a lone 0 stays valid.
const THOUSANDS_PIECE = /^0\d/

// "2,750, 1,250, 750": commas with a blank after them and commas between two
// digits in one list. A list written one way throughout is read as written.
const mixesSeparators = (text) => /,\s/.test(text) && /\d,\d/.test(text)

// The first entry of an ICM list that the native side cannot take as it
// reads, headed by the list's name. Conversion would read an entry that is
// not a number as 0, so such an entry is refused rather than converted.
export function listProblem(text, name) {
  for (const [index, entry] of entriesOf(text).entries()) {
    if (entry === '') return `${name}: entry ${index + 1} is empty`
    const problem = numberTextProblem(entry, name)
    if (problem) return problem
    if (THOUSANDS_PIECE.test(entry)) return `${name}: ${entry} starts with 0; ${NO_THOUSANDS_SEPARATORS}`
    if (!Number.isInteger(Number(entry))) return `${name}: ${entry} is not a whole number`
    if (Number(entry) > MAX_NATIVE_INT) return `${name}: ${entry} is larger than ${MAX_NATIVE_INT}`
  }
  if (mixesSeparators(text)) {
    return `${name}: some commas have a blank after them and some do not, as thousands separators would; write no thousands separators (1000, not 1,000)`
  }
  return null
}

// A point that a thousands separator could be: "4.000", "1.250.000".
const THOUSANDS_POINT = /^[1-9]\d{0,2}(\.\d{3})+$/

// The kinds of number a field takes: 'whole' chip counts; 'decimal' amounts
// of chips, which may be large or have decimals; a 'percent', which has
// decimals but never thousands.
const takesDecimals = (kind) => kind !== 'whole'

// Numbers with commas or blanks between their digits: thousands separators,
// or a decimal comma where decimals are taken.
function separatorsProblem(text, name, kind) {
  if (kind === 'percent') return `${name}: ${text} is one number, with a point before decimals (2.5, not 2,5)`
  const separator = text.includes(',') ? ',' : ' '
  const decimalComma = kind === 'decimal' && separator === ',' ? ' and a point before decimals (2.5, not 2,5)' : ''
  return `${name}: ${text} takes no thousands separators (1000, not 1${separator}000)${decimalComma}`
}

// What one number typed into a field of the form reads as: {value}, or
// {problem} headed by the field's name; {} for a blank field, which the
// field's own rules refuse or take. A number (from the store or a file) is
// read already. A whole field leaves a fraction such as 20.5 to its own rule.
export function readNumber(typed, name, kind = 'whole') {
  if (typeof typed === 'number') return { value: typed }
  const trimmed = String(typed).trim()
  // a percent may be typed with its sign, as the field's label shows it
  const text = kind === 'percent' ? trimmed.replace(/(\d)\s*%$/, '$1') : trimmed
  if (text === '') return {}
  // a minus sign is read here, the field's rules refuse what is negative
  const sign = isNegative(text) ? -1 : 1
  const unsigned = sign < 0 ? text.slice(1).trim() : text
  const pieces = unsigned.split(/[\s,]+/)
  if (pieces.length > 1 && pieces.every(isPlainNumber)) return { problem: separatorsProblem(text, name, kind) }
  if (kind === 'whole' && THOUSANDS_POINT.test(unsigned)) return { problem: `${name}: ${text} has a decimal point; ${NO_DECIMAL_POINT}` }
  if (kind === 'decimal' && THOUSANDS_POINT.test(unsigned)) {
    return { problem: `${name}: ${text} has a point before three digits, which may separate thousands; write no thousands separators (1000, not 1.000)` }
  }
  const problem = numberTextProblem(unsigned, name, { decimals: takesDecimals(kind), typed: text })
  return problem ? { problem } : { value: sign * Number(unsigned) }
}

const counted = (count, one, many) => `${count} ${count === 1 ? one : many}`

// What a valid payouts text was read as: how many places, how many of them
// paid, and the amounts.
export function payoutsReading(text) {
  const payouts = entriesOf(text).map(Number)
  const paid = payouts.filter((payout) => payout > 0).length
  const places = paid === payouts.length ? `${counted(paid, 'place', 'places')} paid` : `${payouts.length} places, ${paid} paid`
  return `Read as ${places}: ${payouts.join(', ')}`
}

// What a valid stacks text was read as: the other players and their stacks,
// and how many players are left counting the two in the hand. A lone 0, as
// older saved configurations hold, is nobody.
export function stacksReading(text) {
  const stacks = entriesOf(text).map(Number).filter((stack) => stack > 0)
  const left = `${stacks.length + 2} players left, OOP and IP included`
  if (stacks.length === 0) return `Read as no other players: ${left}`
  return `Read as ${counted(stacks.length, 'other player', 'other players')}: ${stacks.join(', ')}; ${left}`
}
