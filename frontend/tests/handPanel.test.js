import { describe, expect, it } from 'vitest'
import { panelText, preflopHistory } from '../src/trainer/handPanel.js'
import { SEAT_NAMES } from '../src/trainer/seats.js'

// Ah Kd 7c
const FLOP = [50, 45, 20]
const lines = (entries) => entries.map((e) => (e.isStreetHeader ? `# ${e.action}` : `${e.position} ${e.action}${e.isHero ? ' *' : ''}`))

const history = ({ table = '6max', heroSeat, villainSeat, line, gameType = 'Cash', depth = 100 }) =>
  lines(preflopHistory({ line, names: SEAT_NAMES[table], heroSeat, villainSeat, gameType, depth, flop: FLOP }))

describe('the preflop history in the panel', () => {
  it.each([
    {
      why: 'SRP, hero UTG opens',
      hand: { heroSeat: 2, villainSeat: 5, line: 'SRP' },
      expected: ['UTG Raise 3 *', 'BTN Call'],
    },
    {
      why: 'SRP, hero BB calls the SB: the blinds act last, SB before BB',
      hand: { heroSeat: 1, villainSeat: 0, line: 'SRP' },
      expected: ['SB Raise 3', 'BB Call *'],
    },
    {
      why: '3B, hero opener',
      hand: { heroSeat: 2, villainSeat: 5, line: '3B' },
      expected: ['UTG Raise 3 *', 'BTN Raise 10', 'UTG Call *'],
    },
    {
      why: '3B, hero responder: only the 3-bet is the hero\'s',
      hand: { heroSeat: 5, villainSeat: 2, line: '3B' },
      expected: ['UTG Raise 3', 'BTN Raise 10 *', 'UTG Call'],
    },
    {
      why: '4B, hero opener from the CO against the SB, 50bb sizes',
      hand: { heroSeat: 4, villainSeat: 0, line: '4B', depth: 50 },
      expected: ['CO Raise 2.5 *', 'SB Raise 7.5', 'CO Raise 18 *', 'SB Call'],
    },
    {
      why: '4B, hero responder in the BB, tournament 40bb sizes of each seat',
      hand: { heroSeat: 1, villainSeat: 3, line: '4B', gameType: 'MTT', depth: 40 },
      expected: ['HJ Raise 2', 'BB Raise 8 *', 'HJ Raise 17', 'BB Call *'],
    },
    {
      why: 'heads-up the SB (seat 0) acts first',
      hand: { table: 'HU', heroSeat: 1, villainSeat: 0, line: 'SRP' },
      expected: ['SB Raise 3', 'BB Call *'],
    },
    {
      why: '9-max UTG2 against LJ',
      hand: { table: '9max', heroSeat: 5, villainSeat: 4, line: 'SRP' },
      expected: ['UTG2 Raise 3', 'LJ Call *'],
    },
  ])('$why', ({ hand, expected }) => {
    expect(history(hand)).toEqual(['# Preflop', ...expected, '# Flop  A♥ K♦ 7♣'])
  })

  it('reads for the coach as indented actions under blank-line headers', () => {
    const entries = preflopHistory({ line: 'SRP', names: SEAT_NAMES['6max'], heroSeat: 2, villainSeat: 5, gameType: 'Cash', depth: 100, flop: FLOP })
    expect(panelText(entries)).toBe('\nPreflop\n  UTG  Raise 3\n  BTN  Call\n\nFlop  A♥ K♦ 7♣')
  })
})
