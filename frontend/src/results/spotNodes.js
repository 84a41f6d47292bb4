// `SpotNode`: one card of the results row (root, a player's decision, a dealt
// turn or river card, the end of a line). The row's position is the node's
// `index`; the path to a node is the `selectedIndex` of every card between
// the root and it, which is the history the native game replays.
import { actionColors } from './actionColors.js'

export const STREETS = { 3: 'flop', 4: 'turn', 5: 'river' }

export const pathTo = (row, index) => row.slice(1, index).map((node) => node.selectedIndex)

export const isUndealtChance = (node) => node?.type === 'chance' && node.selectedIndex === -1

export function rootNode(config) {
  return {
    type: 'root',
    index: 0,
    player: STREETS[config.board.length],
    selectedIndex: -1,
    board: [...config.board],
    pot: config.startingPot,
    stack: config.effectiveStack,
  }
}

// Labels "Name:amount" as actions; the bet-type ones (amount not "0") follow
// the passive ones, which are at most the first two.
export function actionsFromLabels(labels) {
  const actions = labels.map((label, index) => {
    const [name, amount] = label.split(':')
    return { index, name, amount, rate: -1, isSelected: false }
  })
  const betCount = actions.length - actions.slice(0, 2).filter((action) => action.amount === '0').length
  const colors = actionColors(actions, betCount)
  return actions.map((action, i) => ({ ...action, color: colors[i] }))
}

export function playerNode(index, player, labels) {
  return { type: 'player', index, player, selectedIndex: -1, actions: actionsFromLabels(labels) }
}

// `liveMask` (a BigInt, bit = card) names the dealable cards.
export function chanceNode(index, street, prevPlayer, liveMask, oopTotal, config) {
  return {
    type: 'chance',
    index,
    player: street,
    prevPlayer,
    selectedIndex: -1,
    pot: config.startingPot + 2 * oopTotal,
    stack: config.effectiveStack - oopTotal,
    cards: Array.from({ length: 52 }, (_, card) => ({
      card,
      isSelected: false,
      isDead: ((liveMask >> BigInt(card)) & 1n) === 0n,
    })),
  }
}

export function terminalNode(index, prevPlayer, equityOop, totals, config) {
  return {
    type: 'terminal',
    index,
    player: 'end',
    prevPlayer,
    selectedIndex: -1,
    pot: config.startingPot + totals[0] + totals[1],
    equityOop,
  }
}

// The board at a spot: the solved board and the cards dealt on the chance
// cards before `end` (inclusive), up to the first undealt one.
export function boardUpTo(row, end) {
  const board = [...row[0].board]
  for (const node of row.slice(1, end + 1)) {
    if (node.type !== 'chance') continue
    if (node.selectedIndex === -1) break
    board.push(node.selectedIndex)
  }
  return board
}
