// The unit of the values the window shows for a built spot. An ICM spot's
// payoffs are changes of tournament equity, in payout units; the commands
// convert them to chips at one rate, the tournament's chips per payout unit
// (chips in play over the prize money the players still contest), so that
// every value adds up with the pot and the exploitability is weighed against
// a share of it. The screens say so.

export const ICM_UNIT_NOTE = 'ICM: values in chips, one payout unit counted as chips in play ÷ prize money still contested'

// The note for a spot, or null for a chip spot, whose values need none.
export const valueUnitNote = (spot) => (spot.usingICM ? ICM_UNIT_NOTE : null)
