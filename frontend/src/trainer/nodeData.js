// Reading the trainer commands' replies into the forms the table, the range
// viewer and the coach use.

// A process_node reply.
export function readNode([frequencies, names, evs, villainAction, card, results]) {
  return { frequencies, names, evs, villainAction, card, results }
}

const round2 = (x) => Math.round(x * 100) / 100

// The hero's choices: frequencies in percent and values, two decimals each.
export const heroChoices = (node) => ({
  actionNames: node.names,
  frequencies: node.frequencies.map((f) => round2(f * 100)),
  evs: node.evs.map(round2),
})

// `PageGameResults` with only what the trainer's node carries; the lists the
// trainer has no values for are empty per player.
function pageResults({ currentPlayer, numActions, isEmpty, weights, normalizer, strategy }) {
  const none = [[], []]
  return {
    currentPlayer,
    numActions,
    isEmpty,
    eqrBase: [],
    weights,
    normalizer,
    equity: none,
    ev: none,
    eqr: none,
    strategy,
    actionEv: [],
  }
}

// A node's results for the viewer, or null when the node carries none.
export function nodeResults(results) {
  const [currentPlayer, numActions, isEmpty, weights, normalizer, strategy, cards] = results
  if (currentPlayer === '') return null
  return { results: pageResults({ currentPlayer, numActions, isEmpty, weights, normalizer, strategy }), cards }
}

// Both ranges as get_trainer_ranges answers them, without strategy.
export function rangeResults([cards, weights, normalizer], heroIsOop) {
  const currentPlayer = heroIsOop ? 'oop' : 'ip'
  return { results: pageResults({ currentPlayer, numActions: 0, isEmpty: 0, weights, normalizer, strategy: [] }), cards }
}

const BET_COLORS = ['#f76565', '#fb923c', '#c084fc']
const LATER_BET_COLOR = '#a855f7'

// Fold blue, check and call green, bet-type actions warm to violet in order.
export function heroActionColors(names) {
  let bets = 0
  return names.map((name) => {
    if (name.includes('Fold')) return '#60a5fa'
    if (name.includes('Check') || name.includes('Call')) return '#02d951'
    if (/Bet|Raise|All/.test(name)) return BET_COLORS[bets++] ?? LATER_BET_COLOR
    return '#00ffae'
  })
}

// The hero's decision as a spot of the results screens.
export function heroSpot(names, heroIsOop) {
  const colors = heroActionColors(names)
  return {
    type: 'player',
    index: 0,
    player: heroIsOop ? 'oop' : 'ip',
    selectedIndex: 1,
    actions: names.map((name, i) => ({ index: 0, name, amount: '0', isSelected: false, color: colors[i] })),
  }
}

// "Check: 40%, Bet 10: 60% (EV: 3.5)".
export const solverStrategyText = (names, frequencies, evs) =>
  names.map((name, i) => `${name}: ${frequencies[i]}%${evs[i] === undefined ? '' : ` (EV: ${evs[i]})`}`).join(', ')
