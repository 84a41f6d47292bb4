import { describe, expect, it } from 'vitest'
import { applyTableAction, CHECKED, FOLDED } from '../src/trainer/table.js'

// Hero in slot 0, villain in slot 3 of six; both with 90 behind.
const table = (patch = {}) => ({
  villainSlot: 3,
  heroBet: 0,
  villainBet: 0,
  pot: 20,
  stacks: [90, 100, 100, 90, 100, 100],
  lastBets: [0, 0, 0, 0, 0, 0],
  ...patch,
})

// In the order the actions are tested: check, call, all-in, fold, bet, raise.
describe('applying an action to the table', () => {
  it('check marks the bet without money', () => {
    const t = table()
    expect(applyTableAction(t, 'Check', 0)).toBe(false)
    expect([t.heroBet, t.lastBets[0], t.stacks[0], t.pot]).toEqual([CHECKED, CHECKED, 90, 20])
  })

  it('call pays the difference, puts both bets and stray blinds into the pot, and pauses', () => {
    const t = table({ heroBet: 10, villainBet: 30, lastBets: [10, 1, 0, 30, 0, 0], stacks: [80, 99, 100, 60, 100, 100] })
    expect(applyTableAction(t, 'Call', 0)).toBe(true)
    expect(t.stacks[0]).toBe(60)
    expect(t.pot).toBe(20 + 60 + 1)
    expect([t.heroBet, t.villainBet]).toEqual([0, 0])
    expect(t.lastBets).toEqual([0, 0, 0, 0, 0, 0])
  })

  it('call with a short stack takes only what is left', () => {
    const t = table({ heroBet: 90, stacks: [0, 100, 100, 40, 100, 100] })
    applyTableAction(t, 'call', 3)
    expect(t.stacks[3]).toBe(0)
    expect(t.pot).toBe(200)
  })

  it('call after a check pays only the bet: a check mark is no money', () => {
    const t = table({ heroBet: CHECKED, villainBet: 10, stacks: [90, 100, 100, 80, 100, 100] })
    applyTableAction(t, 'Call', 0)
    expect(t.stacks[0]).toBe(80)
    expect(t.pot).toBe(40)
  })

  it.each(['All In 90', 'All-in'])('%s pushes the whole stack', (text) => {
    const t = table({ villainBet: 10, stacks: [90, 100, 100, 80, 100, 100] })
    applyTableAction(t, text, 3)
    expect([t.villainBet, t.lastBets[3], t.stacks[3]]).toEqual([90, 90, 0])
  })

  it('fold marks the seat', () => {
    const t = table({ villainBet: 10 })
    applyTableAction(t, 'Fold', 0)
    expect([t.heroBet, t.lastBets[0], t.stacks[0], t.pot]).toEqual([FOLDED, FOLDED, 90, 20])
  })

  it('bet takes its amount from the stack', () => {
    const t = table()
    applyTableAction(t, 'Bet 13', 3)
    expect([t.villainBet, t.lastBets[3], t.stacks[3]]).toEqual([13, 13, 77])
  })

  it('raise takes what it adds to the own bet; a check before it counts as nothing', () => {
    const t = table({ heroBet: 10, villainBet: 25 })
    applyTableAction(t, 'Raise 60', 0)
    expect([t.heroBet, t.lastBets[0], t.stacks[0]]).toEqual([60, 60, 40])
    const checkRaise = table({ heroBet: CHECKED, villainBet: 10 })
    applyTableAction(checkRaise, 'Raise 30', 0)
    expect(checkRaise.stacks[0]).toBe(60)
  })
})
