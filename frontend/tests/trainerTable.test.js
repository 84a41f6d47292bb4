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

  // Folding ends the hand: the street's chips are settled, none lost.
  it.each([
    {
      why: 'the villain folds to the hero\'s all-in over its bet: its bet and as much of the hero\'s go in, the rest comes back',
      patch: { heroBet: 90, villainBet: 10, lastBets: [90, 0, 0, 10, 0, 0], stacks: [0, 100, 100, 80, 100, 100] },
      slot: 3,
      pot: 40,
      stacks: [80, 100, 100, 80, 100, 100],
      lastBets: [0, 0, 0, FOLDED, 0, 0],
    },
    {
      why: 'the villain folds to an all-in over its check: the whole all-in was uncalled',
      patch: { heroBet: 90, villainBet: CHECKED, lastBets: [90, 0, 0, CHECKED, 0, 0], stacks: [0, 100, 100, 90, 100, 100] },
      slot: 3,
      pot: 20,
      stacks: [90, 100, 100, 90, 100, 100],
      lastBets: [0, 0, 0, FOLDED, 0, 0],
    },
    {
      why: 'the hero folds its bet to a raise',
      patch: { heroBet: 10, villainBet: 30, lastBets: [10, 0, 0, 30, 0, 0], stacks: [80, 100, 100, 60, 100, 100] },
      slot: 0,
      pot: 40,
      stacks: [80, 100, 100, 80, 100, 100],
      lastBets: [FOLDED, 0, 0, 0, 0, 0],
    },
    {
      why: 'preflop the stray big blind counts as matched and goes in with the small blind\'s fold',
      patch: { pot: 0, heroBet: 0.5, villainBet: 3, lastBets: [0.5, 1, 0, 3, 0, 0], stacks: [99.5, 99, 100, 97, 100, 100] },
      slot: 0,
      pot: 2.5,
      stacks: [99.5, 99, 100, 99, 100, 100],
      lastBets: [FOLDED, 0, 0, 0, 0, 0],
    },
  ])('$why', ({ patch, slot, pot, stacks, lastBets }) => {
    const t = table(patch)
    applyTableAction(t, 'Fold', slot)
    expect({ pot: t.pot, stacks: t.stacks, lastBets: t.lastBets }).toEqual({ pot, stacks, lastBets })
    expect(slot === 0 ? [t.heroBet, t.villainBet] : [t.villainBet, t.heroBet]).toEqual([FOLDED, 0])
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

// Chips on the table: stacks, the pot and every positive bet in front of a seat.
const chipsOnTable = (t) => t.pot + t.stacks.reduce((a, b) => a + b, 0) + t.lastBets.reduce((a, b) => a + Math.max(b, 0), 0)

// A seeded source, so that a failing sequence can be replayed.
function seeded(seed) {
  let x = seed
  return () => {
    x = (x * 1103515245 + 12345) % 2147483648
    return x / 2147483648
  }
}

describe('no action makes or loses chips', () => {
  // Legal streets between two equal stacks: preflop the hero's small blind
  // and a stray big blind in front, the villain first; postflop a pot and
  // either player first. Each player in turn checks, bets, raises, calls,
  // goes all-in or folds, as far as the street allows, until a call, a fold
  // or two checks.
  const STARTS = [
    { patch: { pot: 0, stacks: [99.5, 99, 100, 100, 100, 100], heroBet: 0.5, lastBets: [0.5, 1, 0, 0, 0, 0] }, first: () => 3 },
    { patch: { pot: 20 }, first: (random) => (random() < 0.5 ? 0 : 3) },
  ]
  it('over many random streets', () => {
    const random = seeded(7)
    for (let street = 0; street < 1000; street++) {
      const start = STARTS[street % 2]
      const t = table(structuredClone(start.patch))
      const total = chipsOnTable(t)
      let slot = start.first(random)
      for (let over = false; !over; slot = slot === 0 ? 3 : 0) {
        const own = Math.max(t[slot === 0 ? 'heroBet' : 'villainBet'], 0)
        const other = Math.max(t[slot === 0 ? 'villainBet' : 'heroBet'], 0)
        const all = own + t.stacks[slot]
        const choices = other > own ? ['Fold', 'Call'] : ['Check']
        if (other === 0) choices.push(`Bet ${Math.min(t.stacks[slot], 1 + Math.floor(random() * 20))}`)
        if (other > 0 && other * 2 < all) choices.push(`Raise ${other * 2}`)
        if (t.stacks[slot] > 0 && all > other) choices.push('All In')
        const text = choices[Math.floor(random() * choices.length)]
        applyTableAction(t, text, slot)
        expect(chipsOnTable(t), `${text} at street ${street}`).toBeCloseTo(total, 9)
        over = /fold|call/i.test(text) || (text === 'Check' && t.heroBet === CHECKED && t.villainBet === CHECKED)
      }
    }
  })
})
