// The tree editor's arithmetic: actions as the native tree names them, the
// tokens that replay them, and the amounts a new bet may take.

const TOKEN_LETTERS = { Fold: 'F', Check: 'X', Call: 'C', Bet: 'B', Raise: 'R', Allin: 'A' }
const STREET_LABELS = ['FLOP', 'TURN', 'RIVER']

// "Bet:75" -> {name: "Bet", amount: "75"}
export function splitActionLabel(label) {
  const colon = label.indexOf(':')
  return { name: label.slice(0, colon), amount: label.slice(colon + 1) }
}

// The line token of an action: F, X, C, B75, R250, A1000.
export function actionToken({ name, amount }) {
  const letter = TOKEN_LETTERS[name]
  return ['F', 'X', 'C'].includes(letter) ? letter : letter + amount
}

// Board length 3, 4 or 5 -> street 0, 1 or 2 (anything shorter is the flop).
export const rootStreet = (boardLength) => Math.max(0, Math.min(2, boardLength - 3))
export const streetLabel = (street) => STREET_LABELS[street]

// Chips a new bet or raise may take at the current node. `totals` are both
// players' chips over the hand, `previous` the street amount of the action
// that led here (0 after a new street).
export function betLimits({ totals, previous, effectiveStack, terminal }) {
  if (terminal) return { min: 0, max: 0 }
  const larger = Math.max(...totals)
  const smaller = Math.min(...totals)
  const beforeStreet = larger - previous
  const max = effectiveStack - beforeStreet
  const smallerStreet = smaller - beforeStreet
  return { min: Math.min(Math.max(2 * previous - smallerStreet, 1), max), max }
}

export function potShareText({ amount, previous, startingPot, totals }) {
  const share = ((amount - previous) / (startingPot + 2 * Math.max(...totals))) * 100
  return ` (${share.toFixed(1)}% of the pot) `
}

export function canAddBet({ amount, limits, terminal, totals, effectiveStack, existingAmounts }) {
  return (
    !terminal &&
    Math.max(...totals) !== effectiveStack &&
    Number.isInteger(amount) &&
    amount >= limits.min &&
    amount <= limits.max &&
    !existingAmounts.includes(amount)
  )
}

// " Added line" -> " Added lines: " for more than one.
export const linesHeading = (label, count) => `${label}${count > 1 ? 's' : ''}: `
