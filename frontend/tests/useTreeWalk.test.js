import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fake } from './fake-bridge.js'
import { useTreeWalk } from '../src/composables/useTreeWalk.js'

vi.mock('../src/bridge.js', async () => (await import('./fake-bridge.js')).bridge)

// A small flop tree, pot 60 and stacks 500, keyed by its line text: each node
// lists its actions and the chips both players have put in. Lines that end
// in a fold or a call on the river are terminal; a call or two checks on the
// flop lead to the turn.
const NODES = {
  '': { actions: ['Check:0', 'Bet:20'], totals: [0, 0] },
  X: { actions: ['Check:0', 'Bet:30'], totals: [0, 0] },
  B20: { actions: ['Fold:0', 'Call:0', 'Raise:60'], totals: [20, 0] },
  'B20-F': { terminal: true, totals: [20, 0] },
  'B20-C': { chance: true, actions: ['Check:0', 'Bet:50'], totals: [20, 20] },
  'X-X': { chance: true, actions: ['Check:0', 'Bet:30'], totals: [0, 0] },
}
let history
const node = () => NODES[history.join('-')]
// "Bet:20" -> "B20", "Check:0" -> "X"
function tokenOf(label) {
  const [name, amount] = label.split(':')
  return { Fold: 'F', Check: 'X', Call: 'C' }[name] ?? name[0] + amount
}

beforeEach(() => {
  fake.reset()
  history = []
  Object.assign(fake.handlers, {
    tree_back_to_root: () => {
      history = []
      return null
    },
    tree_apply_history: ({ line }) => {
      history = [...line]
      return null
    },
    tree_play: ({ action }) => {
      const index = node().actions.findIndex((label) => tokenOf(label) === action)
      if (index >= 0) history.push(action)
      return index
    },
    tree_actions: () => node().actions,
    tree_is_terminal_node: () => Boolean(node().terminal),
    tree_is_chance_node: () => Boolean(node().chance),
    tree_total_bet_amount: () => node().totals,
  })
})

const walk = () => useTreeWalk({ boardLength: 3, startingPot: 60, effectiveStack: 500 })
const shape = (cards) => cards.map((card) => `${card.type}:${card.player}`)

describe("the tree editor's row", () => {
  it('starts with the root and the first decision, which is current', async () => {
    const row = walk()
    await row.replay(1)
    expect(shape(row.cards.value)).toEqual(['root:flop', 'player:oop'])
    expect(row.cards.value[0]).toMatchObject({ pot: 60, stack: 500 })
    expect(row.cards.value[1].actions).toEqual([
      { index: 0, name: 'Check', amount: '0' },
      { index: 1, name: 'Bet', amount: '20' },
    ])
    expect(row.current.value).toBe(1)
  })

  it('follows a check to the other player and two checks to the turn', async () => {
    const row = walk()
    await row.replay(1)
    await row.choose(1, 0)
    expect(shape(row.cards.value)).toEqual(['root:flop', 'player:oop', 'player:ip'])
    await row.choose(2, 0)
    expect(shape(row.cards.value)).toEqual(['root:flop', 'player:oop', 'player:ip', 'chance:turn', 'player:oop'])
    expect(row.current.value).toBe(4)
    expect(history).toEqual(['X', 'X'])
  })

  it('ends a line at a fold with the winner and the pot', async () => {
    const row = walk()
    await row.replay(1)
    await row.choose(1, 1)
    await row.choose(2, 0)
    expect(row.cards.value.at(-1)).toMatchObject({ type: 'terminal', winner: 'OOP Wins ', pot: 80 })
    expect(row.totals.value).toEqual([20, 0])
  })

  it('deals the turn after a call with the pot and stack that remain', async () => {
    const row = walk()
    await row.replay(1)
    await row.choose(1, 1)
    await row.choose(2, 1)
    expect(row.cards.value.at(-2)).toMatchObject({ type: 'chance', player: 'turn', pot: 100, stack: 480 })
  })

  it('choosing again at an earlier card cuts the row there', async () => {
    const row = walk()
    await row.replay(1)
    await row.choose(1, 1)
    await row.choose(2, 1)
    await row.choose(1, 0)
    expect(shape(row.cards.value)).toEqual(['root:flop', 'player:oop', 'player:ip'])
    expect(history).toEqual(['X'])
  })

  it('replays until an action is gone and keeps the target card when it still exists', async () => {
    const row = walk()
    await row.replay(1)
    await row.choose(1, 1)
    await row.choose(2, 1)
    await row.select(2)
    expect(history).toEqual(['B20'])
    await row.replay(2)
    expect(shape(row.cards.value)).toHaveLength(5)
    expect(row.current.value).toBe(2)

    NODES[''].actions = ['Check:0', 'Bet:25']
    await row.replay(2)
    expect(shape(row.cards.value)).toEqual(['root:flop', 'player:oop'])
    expect(row.cards.value[1].selectedIndex).toBe(-1)
    expect(row.current.value).toBe(1)
    NODES[''].actions = ['Check:0', 'Bet:20']
  })
})
