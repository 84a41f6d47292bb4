import { describe, expect, it } from 'vitest'
import {
  CATEGORIES,
  categoryPossibleOnBoard,
  classifyHandCategory,
  handCategoryLabel,
  offeredCategories,
} from '../src/trainer/handCategories.js'

const card = (text) => '23456789TJQKA'.indexOf(text[0]) * 4 + 'cdhs'.indexOf(text[1])
const cards = (text) => (text ? text.split(' ').map(card) : [])

describe('classifyHandCategory', () => {
  it.each([
    { hole: 'Ah Kh', board: 'Qh Jh Th', category: 'royal-flush' },
    { hole: '9h 8h', board: 'Qh Jh Th', category: 'straight-flush' },
    { hole: '2c 9h', board: 'Ah Kh 5h 4h 3d', category: 'flush', why: 'a flush and a straight in other suits are no straight flush' },
    { hole: '7s 7d', board: '7c 7h Kd', category: 'four-of-a-kind' },
    { hole: 'Ks Kh', board: '7c 7h Kd', category: 'full-house' },
    { hole: '7s Kh', board: '7c 7h Kd 2s Ks', category: 'full-house', why: 'two sets of trips' },
    { hole: 'As Ks', board: 'Qs 7s 2s', category: 'flush' },
    { hole: 'Js Td', board: 'Qh 9c 8d', category: 'straight' },
    { hole: 'As 2d', board: '3c 4h 5d', category: 'straight', why: 'the wheel' },
    { hole: '7s 7d', board: '7c Kh 2d', category: 'three-of-a-kind' },
    { hole: 'As 7d', board: '7c 7h Kd', category: 'three-of-a-kind' },
    { hole: 'As Kd', board: 'Ah Kh 2c', category: 'two-pair' },
    { hole: 'As Kd', board: 'Ah 2h 2c', category: 'top-pair', why: 'on a paired board two pair is one pair of the hero\'s' },
    { hole: 'Qs Qd', board: 'Jh 7c 2d', category: 'overpair' },
    { hole: 'As Qd', board: 'Ah 7c 2d', category: 'top-pair' },
    { hole: '7s 6d', board: 'Ah 7c 2d', category: 'other-pair' },
    { hole: '5s 5d', board: 'Ah 7c 2d', category: 'other-pair', why: 'a pocket pair below the top card' },
    { hole: '9s 8s', board: 'Ts 4h 2s', category: 'draws', why: 'flush draw' },
    { hole: '9d 8c', board: 'Qh Jc 2s', category: 'draws', why: 'gutshot: gaps 1, 2, 1 from the top' },
    { hole: 'Ts 9c', board: 'Jh 8d 2s', category: 'draws', why: 'open-ended' },
    { hole: 'As 3d', board: '2c 5h Kd', category: 'draws', why: 'wheel gutshot without the 4' },
    { hole: 'As Qd', board: 'Jc 7s 2h', category: 'a-high', why: 'A Q J is no draw by the four-neighbour rule' },
    { hole: 'As Js', board: 'Ks 7h 2d', category: 'backdoor-draws' },
    { hole: 'As Js', board: 'Ks 7h 2d 3c', category: 'a-high', why: 'backdoor draws only on the flop' },
    { hole: '8s 4d', board: 'Kc 9h 2d', category: 'trash-hand' },
    { hole: 'As Kd', board: '', category: 'a-high', why: 'no board yet' },
    { hole: '8s 4d', board: 'Kc 9h', category: 'trash-hand', why: 'no board yet' },
    { hole: 'As Kd', board: 'As 7c 2d', category: 'a-high', why: 'a hole card on the board' },
    { hole: '8s 4d', board: '8s 7c 2d', category: 'trash-hand', why: 'a hole card on the board' },
  ])('$hole on $board: $category', ({ hole, board, category }) => {
    const [a, b] = cards(hole)
    expect(classifyHandCategory(a, b, cards(board))).toBe(category)
  })
})

// An independent oracle for made hands: the best five of seven cards by
// enumeration, ranked by the usual hand order.
function fiveCardClass(five) {
  const ranks = five.map((c) => c >> 2).sort((x, y) => y - x)
  const flush = five.every((c) => (c & 3) === (five[0] & 3))
  const distinct = [...new Set(ranks)]
  const straight =
    distinct.length === 5 && (ranks[0] - ranks[4] === 4 || distinct.join() === '12,3,2,1,0')
  const counts = Object.values(ranks.reduce((m, r) => ({ ...m, [r]: (m[r] ?? 0) + 1 }), {})).sort((x, y) => y - x)
  if (straight && flush) return ranks[4] === 8 ? 9 : 8
  if (counts[0] === 4) return 7
  if (counts[0] === 3 && counts[1] === 2) return 6
  if (flush) return 5
  if (straight) return 4
  if (counts[0] === 3) return 3
  return 0
}
function bestMadeClass(seven) {
  let best = 0
  for (let i = 0; i < 7; i++)
    for (let j = i + 1; j < 7; j++) best = Math.max(best, fiveCardClass(seven.filter((_, k) => k !== i && k !== j)))
  return best
}
const MADE = { 9: 'royal-flush', 8: 'straight-flush', 7: 'four-of-a-kind', 6: 'full-house', 5: 'flush', 4: 'straight', 3: 'three-of-a-kind' }

function random(seed) {
  let s = seed
  return () => {
    s = (s * 1103515245 + 12345) % 2147483648
    return s / 2147483648
  }
}

describe('made hands against a best-five-of-seven oracle', () => {
  it('agree on every made category over random deals', () => {
    const next = random(7)
    const mismatches = []
    for (let deal = 0; deal < 3000; deal++) {
      const deck = Array.from({ length: 52 }, (_, c) => c)
      const seven = []
      for (let k = 0; k < 7; k++) seven.push(deck.splice(Math.floor(next() * deck.length), 1)[0])
      const [a, b, ...board] = seven
      const expected = MADE[bestMadeClass(seven)] ?? 'not made'
      const got = classifyHandCategory(a, b, board)
      const gotMade = Object.values(MADE).includes(got) ? got : 'not made'
      if (gotMade !== expected) mismatches.push({ seven, expected, got })
    }
    expect(mismatches).toEqual([])
  })
})

describe('categories offered on a board', () => {
  const offered = (board) => offeredCategories(cards(board)).map((c) => c.key)

  it('Ah Kd 7c: sets, pairs, draws and the rest; no flush, straight, full house or quads', () => {
    expect(offered('Ah Kd 7c')).toEqual([
      'three-of-a-kind',
      'two-pair',
      'overpair',
      'top-pair',
      'other-pair',
      'draws',
      'backdoor-draws',
      'a-high',
      'trash-hand',
    ])
  })

  it.each([
    { board: 'Qh Jh Th', key: 'royal-flush', possible: true },
    { board: 'Qh Jh Td', key: 'flush', possible: false },
    { board: 'Qh Jd 9c', key: 'straight', possible: true, why: 'three ranks within four' },
    { board: 'Qh Jd 8c', key: 'straight', possible: true, why: 'Q to 8 is a span of four' },
    { board: 'Qh Jd 7c', key: 'straight', possible: false },
    { board: 'Ah 4d Kc', key: 'straight', possible: true, why: 'an ace and a card from 2 to 5' },
    { board: '7h 7d Kc', key: 'full-house', possible: true },
    { board: '7h 7d Kc', key: 'four-of-a-kind', possible: true },
    { board: '7h 7d 7c', key: 'two-pair', possible: false },
    { board: '7h 7d Kc', key: 'two-pair', possible: true },
    { board: '7h 7d Kc 2s', key: 'backdoor-draws', possible: false },
    { board: 'Kc 2s', key: 'a-high', possible: false, why: 'nothing before the flop' },
  ])('$key on $board: $possible', ({ board, key, possible }) => {
    expect(categoryPossibleOnBoard(key, cards(board))).toBe(possible)
  })

  it('names three of a kind Trips on a paired board, else Set', () => {
    expect(handCategoryLabel('three-of-a-kind', cards('7h 7d Kc'))).toBe('Trips')
    expect(handCategoryLabel('three-of-a-kind', cards('7h 8d Kc'))).toBe('Set')
    expect(CATEGORIES.map((c) => handCategoryLabel(c.key, cards('7h 8d Kc')))).toContain('BD Draws')
  })
})
