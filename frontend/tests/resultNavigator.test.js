import { beforeEach, describe, expect, it } from 'vitest'
import { createResultNavigator } from '../src/results/resultNavigator.js'
import { fakeGame } from './fake-game.js'

const card = (text) => '23456789TJQKA'.indexOf(text[0]) * 4 + 'cdhs'.indexOf(text[1])
const FLOP = ['Ac', 'Kd', '7h'].map(card)
const CONFIG = { board: FLOP, startingPot: 100, effectiveStack: 500 }
const CHECK = 0
const BET = 1
const FOLD = 0
const CALL = 1

let game, state, nav
beforeEach(() => {
  game = fakeGame(FLOP)
  state = { row: [], current: -1, selectedChance: -1, locked: false }
  nav = createResultNavigator(state, game.api, () => CONFIG)
})

const kinds = () => state.row.map((node) => `${node.type}:${node.player}`)

// Check, check on the flop: the row ends in the turn card and OOP's spot.
async function toTurn() {
  await nav.rebuild()
  await nav.chooseAction(1, CHECK)
  return nav.chooseAction(2, CHECK)
}

describe('the results row', () => {
  it('starts at the root (FLOP) and OOP’s first spot, with the root’s results', async () => {
    const update = await nav.rebuild()
    expect(kinds()).toEqual(['root:flop', 'player:oop'])
    expect(state.row[0]).toMatchObject({ board: FLOP, pot: 100, stack: 500 })
    expect(state.row[1].actions.map((a) => [a.name, a.amount])).toEqual([
      ['Check', '0'],
      ['Bet', '50'],
    ])
    expect(update.spot).toBe(state.row[1])
    expect(update.results.history).toEqual([])
    expect(update.board).toEqual(FLOP)
    expect(update.totals).toEqual([0, 0])
    expect(game.calls[0]).toEqual({ cmd: 'print_to_console', message: '????????' })
  })

  it('opens a turn card after check, check: board cards dead, OOP next, the chance card selected', async () => {
    const update = await toTurn()
    expect(kinds()).toEqual(['root:flop', 'player:oop', 'player:ip', 'chance:turn', 'player:oop'])
    const turn = state.row[3]
    expect(turn.cards.filter((c) => c.isDead).map((c) => c.card).sort((a, b) => a - b)).toEqual(
      [...FLOP].sort((a, b) => a - b),
    )
    expect(turn).toMatchObject({ selectedIndex: -1, prevPlayer: 'ip', pot: 100, stack: 500 })
    expect(state.current).toBe(4)
    expect(state.selectedChance).toBe(3)
    expect(update.results.currentPlayer).toBe('chance')
    expect(update.chanceReports).toMatchObject({ currentPlayer: 'oop', numActions: 2, append: [-1], history: [0, 0] })
    expect(update.board).toEqual(FLOP)
  })

  it('applies the path before every query (the fake forgets it after each one)', async () => {
    await toTurn()
    await nav.chooseAction(4, BET)
    await nav.deal(card('2c'))
    const kindsAsked = new Set(game.calls.map((c) => c.cmd))
    expect([...kindsAsked].sort()).toEqual([
      'game_actions_after',
      'game_apply_history',
      'game_get_chance_reports',
      'game_get_results',
      'game_possible_cards',
      'game_total_bet_amount',
      'print_to_console',
    ])
  })

  it('walks past an undealt card by an append list, then reports per card for IP', async () => {
    await toTurn()
    const update = await nav.chooseAction(4, BET)
    expect(kinds().at(-1)).toBe('player:ip')
    expect(state.row.at(-1).actions.map((a) => a.name)).toEqual(['Fold', 'Call'])
    expect(update.results.history).toEqual([0, 0])
    expect(update.chanceReports).toMatchObject({ currentPlayer: 'ip', numActions: 2, append: [-1, BET] })
  })

  it('ends a fold in a terminal whose OOP equity is 1 when IP folded, 0 when OOP folded', async () => {
    await nav.rebuild()
    await nav.chooseAction(1, BET)
    await nav.chooseAction(2, FOLD)
    expect(state.row.at(-1)).toMatchObject({ type: 'terminal', player: 'end', equityOop: 1, pot: 150 })
    await nav.chooseAction(1, CHECK)
    await nav.chooseAction(2, BET)
    await nav.chooseAction(3, FOLD)
    expect(kinds()).toEqual(['root:flop', 'player:oop', 'player:ip', 'player:oop', 'terminal:end'])
    expect(state.row.at(-1)).toMatchObject({ equityOop: 0, prevPlayer: 'oop' })
  })

  it('deals a card: results behind it, the selection gone, the board grown', async () => {
    await toTurn()
    const update = await nav.deal(card('2c'))
    expect(state.selectedChance).toBe(-1)
    expect(state.row[3].cards[card('2c')].isSelected).toBe(true)
    expect(update.results.history).toEqual([0, 0, card('2c')])
    expect(update.board).toEqual([...FLOP, card('2c')])
    expect(update.chanceReports).toBeNull()
    expect(await nav.deal(card('Ac'))).toBeNull()
  })

  it('goes back without cutting the row, and reselects an undealt card further on', async () => {
    await toTurn()
    await nav.chooseAction(4, CHECK)
    const back = await nav.open(1)
    expect(back.selectedChance).toBe(-1)
    expect(state.row.length).toBe(6)
    const forward = await nav.open(5)
    expect(forward.selectedChance).toBe(3)
    expect(forward.chanceReports).toMatchObject({ currentPlayer: 'ip', append: [-1, CHECK] })
    expect(await nav.open(5)).toBeNull()
    expect(await nav.open(3)).toBeNull()
  })

  it('keeps a river card after an undealt turn all dead, and fills it once the turn is dealt', async () => {
    await toTurn()
    await nav.chooseAction(4, CHECK)
    const update = await nav.chooseAction(5, CHECK)
    expect(kinds().slice(-2)).toEqual(['chance:river', 'player:oop'])
    expect(state.row[6].cards.every((c) => c.isDead)).toBe(true)
    expect(update.chanceReports).toBeNull()
    expect(await nav.open(6)).toBeNull()
    await nav.deal(card('2c'))
    const river = state.row[6]
    expect(river.cards.filter((c) => c.isDead).length).toBe(4)
    expect(state.selectedChance).toBe(6)
  })

  it('undeals a river card that a new turn card makes dead, and recomputes the line’s end', async () => {
    await toTurn()
    await nav.deal(card('2c'))
    await nav.chooseAction(4, CHECK)
    await nav.chooseAction(5, CHECK)
    await nav.deal(card('3c'))
    await nav.chooseAction(7, BET)
    await nav.chooseAction(8, CALL)
    expect(state.row.at(-1)).toMatchObject({ type: 'terminal', equityOop: expect.closeTo(0.7) })
    // select the dealt turn again and deal the river's card on it
    const selected = await nav.open(3)
    expect(selected.selectedChance).toBe(3)
    await nav.deal(card('3c'))
    const river = state.row[6]
    expect(river.selectedIndex).toBe(-1)
    expect(river.cards[card('3c')].isDead).toBe(true)
    expect(river.cards[card('2c')].isDead).toBe(false)
    expect(state.row.at(-1).equityOop).toBe(-1)
    expect(state.selectedChance).toBe(6)
  })

  it('starts the line again from the root', async () => {
    await toTurn()
    const update = await nav.open(0)
    expect(kinds()).toEqual(['root:flop', 'player:oop'])
    expect(update).toMatchObject({ selectedChance: -1, chance: null })
    expect(state.current).toBe(1)
  })

  it('ignores clicks while an update runs', async () => {
    await nav.rebuild()
    const first = nav.chooseAction(1, CHECK)
    expect(await nav.open(0)).toBeNull()
    expect(nav.chooseAction(1, BET)).toBeNull()
    await first
    expect(state.row[1].selectedIndex).toBe(CHECK)
  })
})
