// Action names as the results panels write them.
const LONG_NAMES = { Allin: 'All-in' }
const LETTERS = { Bet: 'B', Raise: 'R', Allin: 'A' }

// An action's name as the screens write it: "All-in", not the label's "Allin".
export const actionName = (action) => LONG_NAMES[action.name] ?? action.name

// "Bet 50", "All-in 200", "Check".
export const longActionName = (action) => actionName(action) + (action.amount !== '0' ? ` ${action.amount}` : '')

// A column label: a bet, raise or all-in as its letter and amount ("B50").
export const actionColumnLabel = (action) =>
  LETTERS[action.name] ? LETTERS[action.name] + action.amount : action.name
