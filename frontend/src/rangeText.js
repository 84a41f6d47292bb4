// The page's own check of a range text before the native parser sees it: it
// tidies the blanks a user types and refuses what cannot be a range, so that
// the message names the piece the user got wrong.

// Every hand class, written the way the native parser accepts it.
export const SELECT_ALL_TEXT = '22+,A2+,K2+,Q2+,J2+,T2+,92+,82+,72+,62+,52+,42+,32'

const RANK = '[AKQJTakqjt2-9]'
const HAND = `(?:${RANK}{2}[os]?|(?:${RANK}[cdhs]){2})`
const WEIGHT = '(?:[01](?:\\.\\d+)?|\\.\\d+)'
const ITEM = new RegExp(`^${HAND}(?:\\+|-${HAND})?(?::${WEIGHT})?$`)

// "AKs, QQ+ : 0.5" -> "AKs,QQ+:0.5"
export function cleanRangeText(text) {
  return text.replace(/\s*(-|:|,)\s*/g, '$1').trim()
}

// The first piece of a cleaned text that cannot be a range item, as the
// message to show; null when every piece can.
export function rangeTextProblem(cleaned) {
  const items = cleaned.split(',')
  if (items.at(-1) === '') items.pop()
  const bad = items.find((item) => !ITEM.test(item))
  if (bad === undefined) return null
  return `Failed to parse range: ${bad === '' ? '(empty string)' : bad}`
}
