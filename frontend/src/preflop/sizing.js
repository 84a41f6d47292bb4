// Preflop raise sizes in big blinds for a position, by game type and stack
// depth: the open, the 3-bet, the 4-bet and the 5-bet (always the stack).
export function preflopSizing(gameType, depth, position) {
  const blind = position === 'SB' || position === 'BB'
  if (gameType === 'MTT' && depth <= 20) {
    return {
      open: position === 'SB' ? 3 : 2,
      threeBet: position === 'SB' ? 6 : position === 'BB' ? 5.5 : 5,
      fourBet: depth,
      fiveBet: depth,
    }
  }
  if (gameType === 'MTT' && depth <= 40) {
    return { open: position === 'SB' ? 2.5 : 2, threeBet: blind ? 8 : 7, fourBet: 17, fiveBet: depth }
  }
  if (depth <= 50) return { open: 2.5, threeBet: 7.5, fourBet: 18, fiveBet: depth }
  return { open: 3, threeBet: 10, fourBet: 25, fiveBet: depth }
}
