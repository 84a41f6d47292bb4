// The running log of a trainer hand beside the table: street headers and one
// line per action, and the same log as the text the coach reads.
import { cardText } from '../results/hands.js'
import { preflopSizing } from '../preflop/sizing.js'
import { preflopOrder } from './seats.js'

export const streetHeader = (text) => ({ position: '', action: text, isHero: false, isStreetHeader: true })
export const actionEntry = (position, action, isHero) => ({ position, action, isHero, isStreetHeader: false })

export const boardHeader = (street, cards) => streetHeader(`${street}  ${cards.map(cardText).join(' ')}`)

// The preflop line that led to the flop, then the flop's header. `names` are
// the position names by seat index.
export function preflopHistory({ line, names, heroSeat, villainSeat, gameType, depth, flop }) {
  const order = preflopOrder(names.length)
  const heroFirst = order.indexOf(heroSeat) < order.indexOf(villainSeat)
  const [opener, responder] = heroFirst ? [heroSeat, villainSeat] : [villainSeat, heroSeat]
  const sizes = (seat) => preflopSizing(gameType, depth, names[seat])
  const act = (seat, action) => actionEntry(names[seat], action, seat === heroSeat)
  const open = act(opener, `Raise ${sizes(opener).open}`)
  const threeBet = act(responder, `Raise ${sizes(responder).threeBet}`)
  const lines = {
    SRP: [open, act(responder, 'Call')],
    '3B': [open, threeBet, act(opener, 'Call')],
    '4B': [open, threeBet, act(opener, `Raise ${sizes(opener).fourBet}`), act(responder, 'Call')],
  }
  return [streetHeader('Preflop'), ...(lines[line] ?? []), boardHeader('Flop', flop)]
}

// A header as a line break and its text, an action as two spaces, the
// position, two spaces and the action; entries joined by line breaks.
export const panelText = (entries) =>
  entries
    .map((entry) => (entry.isStreetHeader ? `\n${entry.action}` : `  ${entry.position}  ${entry.action}`))
    .join('\n')
