// Where each slot sits around the oval table (percent of the table's box,
// the seat's centre), and which way its bet faces. Slots run clockwise from
// the hero at the bottom.
const bottom = (left) => ({ left, top: 100, layout: 'bottom' })
const top = (left) => ({ left, top: 0, layout: 'top' })
const LEFT = { left: 0, top: 50, layout: 'middle-left' }
const RIGHT = { left: 100, top: 50, layout: 'middle-right' }

export const SEAT_LAYOUTS = {
  2: [bottom(50), top(50)],
  6: [bottom(65), bottom(35), LEFT, top(30), top(70), RIGHT],
  9: [bottom(50), bottom(22), LEFT, top(14), top(38), top(62), top(86), RIGHT, bottom(78)],
}
