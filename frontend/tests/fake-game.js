// A small solved game for the results row: on every street OOP checks or bets
// 50, IP checks or bets 50 after a check, a bet is folded or called; the
// street then ends in a turn or river card, or after the river in a showdown.
// Index -1 at a chance node deals the lowest dealable card. Answers as the
// native commands do and records every call. Each query forgets the applied
// path, so a query that does not re-apply its path first fails.
const BET = 50

function walk(board, history) {
  const dealt = []
  let street = board.length
  let line = []
  let totals = [0, 0]
  for (const index of history) {
    const node = describe()
    if (node.kind === 'terminal') throw new Error('Terminal node is not allowed')
    if (node.kind === 'chance') {
      const card = index === -1 ? lowest(node.live) : index
      if (!node.live.includes(card)) throw new Error('Invalid action')
      dealt.push(card)
      street += 1
      line = []
      continue
    }
    const name = node.labels[index]?.split(':')[0]
    if (!name) throw new Error('Invalid action')
    const player = line.length % 2
    if (name === 'Bet') totals[player] += BET
    if (name === 'Call') totals[player] = totals[1 - player]
    line.push(name)
  }
  return { ...describe(), dealt, totals }

  function describe() {
    const last = line.at(-1)
    const closed = (line.length === 2 && last === 'Check') || last === 'Call'
    if (last === 'Fold') return { kind: 'terminal', folded: line.length % 2 === 1 ? 'oop' : 'ip' }
    if (closed && street === 5) return { kind: 'terminal' }
    if (closed) {
      const taken = [...board, ...dealt]
      return { kind: 'chance', live: [...Array(52).keys()].filter((card) => !taken.includes(card)) }
    }
    const player = line.length % 2 === 0 ? 'oop' : 'ip'
    const labels = last === 'Bet' ? ['Fold:0', 'Call:0'] : ['Check:0', `Bet:${BET}`]
    return { kind: 'player', player, labels }
  }
}

const lowest = (cards) => Math.min(...cards)

export function fakeGame(board) {
  let history = []
  const calls = []
  const here = (append = []) => {
    if (history === null) throw new Error('queried without applying the path first')
    const node = walk(board, [...history, ...append])
    forget()
    return node
  }
  // Deferred, so that one query may look at its node more than once.
  const forget = () => queueMicrotask(() => (history = null))
  const record = (cmd, args) => calls.push({ cmd, ...args })
  return {
    calls,
    history: () => history,
    api: {
      async applyHistory(path) {
        record('game_apply_history', { history: path })
        walk(board, path)
        history = [...path]
      },
      async getResults() {
        record('game_get_results')
        const node = here()
        // OOP's equity grows with each dealt card so that a new card shows.
        const oop = 0.5 + 0.1 * node.dealt.length
        return {
          currentPlayer: node.kind === 'player' ? node.player : node.kind,
          numActions: node.kind === 'player' ? 2 : 0,
          isEmpty: 0,
          weights: [[1, 1], [1, 1]],
          normalizer: [[1, 3], [1, 1]],
          equity: [[oop, oop], [1 - oop, 1 - oop]],
          ev: [[10, 10], [5, 5]],
          eqr: [[1, 1], [1, 1]],
          strategy: node.kind === 'player' ? [0.25, 0.5, 0.75, 0.5] : [],
          actionEv: [],
          history: [...history],
        }
      },
      async actionsAfter(append) {
        record('game_actions_after', { append })
        const node = here(append)
        return node.kind === 'player' ? node.labels : [node.kind]
      },
      async possibleCards() {
        record('game_possible_cards')
        const node = here()
        return node.kind === 'chance' ? node.live.reduce((mask, card) => mask | (1n << BigInt(card)), 0n) : 0n
      },
      async totalBetAmount(append) {
        record('game_total_bet_amount', { append })
        return here(append).totals
      },
      async chanceReports(append, currentPlayer, numActions) {
        record('game_get_chance_reports', { append, numActions })
        if (here().kind !== 'chance') throw new Error('not at a chance node')
        return { currentPlayer, numActions, append, history: [...history] }
      },
      async printToConsole(message) {
        record('print_to_console', { message })
      },
    },
  }
}
