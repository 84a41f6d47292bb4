// Seats of the trainer's table. A seat index is the hand's (0 = SB, 1 = BB,
// then the later positions); a slot is where a seat is drawn, slot 0 always
// being the hero's.

export const SEAT_NAMES = {
  HU: ['SB', 'BB'],
  '6max': ['SB', 'BB', 'UTG', 'HJ', 'CO', 'BTN'],
  '9max': ['SB', 'BB', 'UTG', 'UTG1', 'UTG2', 'LJ', 'HJ', 'CO', 'BTN'],
}

export const seatCountOf = (tableSize) => SEAT_NAMES[tableSize].length

// "100bb" -> 100; 100 when the text does not say.
export function stackDepthOf(stackSize) {
  const match = /^(\d+(?:\.\d+)?)bb$/.exec(stackSize)
  return match ? Number(match[1]) : 100
}

// The names by slot once the hero sits in `heroSeat`.
export function rotatedSeatNames(tableSize, heroSeat) {
  const names = SEAT_NAMES[tableSize]
  return names.map((_, slot) => names[(heroSeat + slot) % names.length])
}

export const slotOfSeat = (seat, heroSeat, seatCount) => (seat - heroSeat + seatCount) % seatCount

// Heads-up the big blind acts first after the flop; otherwise the lower seat.
export const heroIsOutOfPosition = (seatCount, heroSeat, villainSeat) =>
  seatCount === 2 ? heroSeat === 1 : heroSeat < villainSeat

// Seat indexes in the order they act before the flop: the blinds last.
export function preflopOrder(seatCount) {
  if (seatCount === 2) return [0, 1]
  return [...Array.from({ length: seatCount - 2 }, (_, i) => i + 2), 0, 1]
}
