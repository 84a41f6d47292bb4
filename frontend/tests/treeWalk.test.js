import { describe, expect, it } from 'vitest'
import {
  actionToken,
  betLimits,
  canAddBet,
  linesHeading,
  potShareText,
  rootStreet,
  splitActionLabel,
  streetLabel,
} from '../src/treeWalk.js'
import { treeTailArgs } from '../src/treeArgs.js'
import { TREE_NEW_KEYS } from '../src/invokes.js'

describe('actions of the tree', () => {
  it.each([
    { label: 'Fold:0', token: 'F' },
    { label: 'Check:0', token: 'X' },
    { label: 'Call:0', token: 'C' },
    { label: 'Bet:75', token: 'B75' },
    { label: 'Raise:250', token: 'R250' },
    { label: 'Allin:1000', token: 'A1000' },
  ])('$label plays as $token', ({ label, token }) => {
    expect(actionToken(splitActionLabel(label))).toBe(token)
  })

  it.each([
    { length: 0, label: 'FLOP' },
    { length: 3, label: 'FLOP' },
    { length: 4, label: 'TURN' },
    { length: 5, label: 'RIVER' },
  ])('a board of $length starts on the $label', ({ length, label }) => {
    expect(streetLabel(rootStreet(length))).toBe(label)
  })

  it('names the line lists in the plural only for more than one', () => {
    expect([0, 1, 2].map((n) => linesHeading(' Added line', n))).toEqual([' Added line: ', ' Added line: ', ' Added lines: '])
  })
})

describe('the amounts of a new bet', () => {
  const stack = 100
  it.each([
    { totals: [0, 0], previous: 0, min: 1, max: 100, why: 'first bet of the hand' },
    { totals: [0, 20], previous: 20, min: 40, max: 100, why: 'raise over a bet of 20' },
    { totals: [60, 20], previous: 60, min: 100, max: 100, why: 'a re-raise capped by the stack' },
    { totals: [30, 30], previous: 0, min: 1, max: 70, why: 'a new street after 30 each' },
    { totals: [40, 30], previous: 10, min: 20, max: 70, why: 'raise over a turn bet of 10' },
  ])('$why: $min to $max', ({ totals, previous, min, max }) => {
    expect(betLimits({ totals, previous, effectiveStack: stack, terminal: false })).toEqual({ min, max })
  })

  it('allows nothing at a terminal card', () => {
    expect(betLimits({ totals: [10, 0], previous: 10, effectiveStack: stack, terminal: true })).toEqual({ min: 0, max: 0 })
  })

  it('shows the share of the pot the bet adds', () => {
    expect(potShareText({ amount: 15, previous: 0, startingPot: 20, totals: [5, 5] })).toBe(' (50.0% of the pot) ')
    expect(potShareText({ amount: 60, previous: 20, startingPot: 20, totals: [0, 20] })).toBe(' (66.7% of the pot) ')
  })

  const base = { amount: 50, limits: { min: 1, max: 100 }, terminal: false, totals: [0, 0], effectiveStack: 100, existingAmounts: [33, 75] }
  it.each([
    { change: {}, allowed: true, why: 'a new amount in range' },
    { change: { amount: 75 }, allowed: false, why: 'an existing amount' },
    { change: { amount: 101 }, allowed: false, why: 'above the maximum' },
    { change: { amount: 0 }, allowed: false, why: 'below the minimum' },
    { change: { amount: 12.5 }, allowed: false, why: 'not whole' },
    { change: { amount: '' }, allowed: false, why: 'an emptied input' },
    { change: { terminal: true }, allowed: false, why: 'a terminal card' },
    { change: { totals: [100, 40] }, allowed: false, why: 'a player all-in' },
  ])('$why: $allowed', ({ change, allowed }) => {
    expect(canAddBet({ ...base, ...change })).toBe(allowed)
  })
})

describe('the tree arguments after pot and stack', () => {
  const config = {
    oopFlopBet: '33, 75', oopFlopRaise: '2.5x', oopTurnBet: '', oopTurnRaise: '', oopTurnDonk: '50',
    oopRiverBet: '', oopRiverRaise: '', oopRiverDonk: '25', ipFlopBet: '50', ipFlopRaise: '', ipTurnBet: '',
    ipTurnRaise: '', ipRiverBet: '', ipRiverRaise: '', addAllInThreshold: 150, forceAllInThreshold: 20,
    mergingThreshold: 10, addedLines: 'B30-R90', removedLines: '', usingICM: false, payoutsICM: [0], stacksICM: [0],
    oopStackICM: NaN, ipStackICM: '300', donkOption: false,
  }
  it('sends sizes as native text, thresholds as fractions and unusable ICM stacks as 0', () => {
    const args = treeTailArgs(config)
    expect(args).toMatchObject({
      oopFlopBet: '33%,75%', oopFlopRaise: '2.5x', ipFlopBet: '50%', oopTurnDonk: '', oopRiverDonk: '',
      addAllinThreshold: 1.5, forceAllinThreshold: 0.2, mergingThreshold: 0.1, addedLines: 'B30-R90',
      oopStackIcm: 0, ipStackIcm: 300,
    })
    expect(Object.keys(args)).toEqual(TREE_NEW_KEYS.slice(4))
  })

  // The game the tree editor walks must seat the players the build seats.
  it.each([
    { stacks: [0], sent: [], why: 'a blank field, or a lone 0 as older files hold, is no other player' },
    { stacks: [2000, 300], sent: [2000, 300], why: 'other players as listed' },
  ])("sends the other players' stacks as the build does: $why", ({ stacks, sent }) => {
    const tournament = { usingICM: true, payoutsICM: [70, 30], stacksICM: stacks, oopStackICM: 1000, ipStackICM: 1500 }
    expect(treeTailArgs({ ...config, ...tournament })).toMatchObject({
      usingIcm: true, payoutsIcm: [70, 30], stacksIcm: sent, oopStackIcm: 1000, ipStackIcm: 1500,
    })
  })

  it('sends the donk sizes only with the donk option', () => {
    expect(treeTailArgs({ ...config, donkOption: true })).toMatchObject({ oopTurnDonk: '50%', oopRiverDonk: '25%' })
  })
})
