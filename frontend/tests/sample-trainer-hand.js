// A postflop trainer hand for the fake trainer commands: 6-max cash, the
// hero on the button with A♠Q♠ against the big blind's K♥K♠ on A♥ K♦ 7♣.
import { card, node, packed } from './fake-trainer.js'

export const FLOP = ['Ah', 'Kd', '7c'].map(card)
export const HERO = ['As', 'Qs'].map(card) // in position
export const VILLAIN = ['Kh', 'Ks'].map(card)

export const END = node()
// River: the villain checks, the hero checks or shoves.
const RIVER = node({
  card: card('8c'),
  children: [node({ villain: 'Check', children: [node({ names: ['Check', 'All In 27'], freqs: [0.5, 0.5], evs: [1, 2], children: [END, END] })] })],
})
export const FLOP_RESULTS = [
  'ip',
  2,
  0,
  [[1, 1], [1, 0.5]],
  [[1, 1], [1, 0.5]],
  // Check then Bet 10 for the hero's two hands
  [0.2, 0.8, 0.8, 0.2],
  [['Ks Kh', 'Qh Jh'].map(packed), ['As Ad', 'Ks Qs'].map(packed)],
]
const ROOT = node({
  villain: 'Check',
  children: [
    node({
      names: ['Check', 'Bet 10'],
      freqs: [0.4, 0.6],
      evs: [3.1, 3.456],
      results: FLOP_RESULTS,
      children: [
        END,
        node({
          villain: 'Call',
          children: [
            node({
              card: card('2s'),
              children: [
                node({
                  villain: 'Bet 20',
                  children: [
                    node({ names: ['Fold', 'Call', 'Raise 60'], freqs: [0.3, 0.7, 0], evs: [0, 1.5, -4], children: [END, RIVER, node({ villain: 'Call', children: [RIVER] })] }),
                  ],
                }),
              ],
            }),
          ],
        }),
      ],
    }),
  ],
})
const RANGES = [[['Ks Kh'].map(packed), ['As Qs'].map(packed)], [[1], [1]], [[1], [1]]]

export const HAND = {
  settings: ['Cash', '6max', '100bb', 'flop', false],
  line: 'SRP',
  // hero BTN (seat 5), villain BB (seat 1): the villain is out of position
  info: [FLOP, VILLAIN, HERO, 5, 1, 97, 6],
  root: ROOT,
  ranges: RANGES,
}
