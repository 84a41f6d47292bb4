// Walks the solved game along the results row. The native game keeps a single
// current node, so every query first replays the path it is about (one
// awaited chain of commands per update); the row is locked while a chain runs
// so that a second click cannot interleave its own.
//
// `state` holds {row, current, selectedChance, locked} (reactive in the
// page); `api` the commands; `config()` the solved spot's configuration.
// While a chance card is selected the results are those of its chance node,
// and the spots after it are reached by an append list in which the card
// stands as its dealt card, or as -1 (any dealable card) while undealt.
import {
  boardUpTo,
  chanceNode,
  isUndealtChance,
  pathTo,
  playerNode,
  rootNode,
  terminalNode,
} from './spotNodes.js'
import { oopEquity } from './weightedMeans.js'

const otherPlayer = (player) => (player === 'oop' ? 'ip' : 'oop')

export function createResultNavigator(state, api, config) {
  const row = () => state.row

  async function at(path, query) {
    await api.applyHistory(path)
    return query()
  }

  const firstUndealtChance = (before) => row().slice(0, before).findIndex(isUndealtChance)

  // A later chance card, three or more cards after `index` and before `end`.
  const laterChance = (index, end = row().length) =>
    row().findIndex((node, j) => j >= index + 3 && j < end && node.type === 'chance')

  function ignored(i, { expand, recompute }) {
    if (state.locked) return true
    if (expand) return false
    if (i === state.current && !recompute) return true
    if (i === state.selectedChance) return true
    const selected = row()[state.selectedChance]
    return row()[i]?.type === 'chance' && isUndealtChance(selected) && i > state.selectedChance
  }

  async function terminalEquity(index) {
    const before = row()[index - 1]
    const folded = before.actions[before.selectedIndex]?.name === 'Fold'
    if (folded) return before.player === 'oop' ? 0 : 1
    if (firstUndealtChance(index) >= 0) return -1
    return oopEquity(await at(pathTo(row(), index), api.getResults))
  }

  // After a card was dealt: the later chance card's dead cards follow the new
  // card, and the end of the line its new equity.
  async function recomputeAfterDeal(dealt) {
    const later = laterChance(dealt)
    if (later >= 0) {
      const live = await at(pathTo(row(), later), api.possibleCards)
      const node = row()[later]
      for (const entry of node.cards) entry.isDead = ((live >> BigInt(entry.card)) & 1n) === 0n
      if (node.selectedIndex !== -1 && node.cards[node.selectedIndex].isDead) {
        node.cards[node.selectedIndex].isSelected = false
        node.selectedIndex = -1
      }
    }
    const last = row().at(-1)
    if (last.type === 'terminal') last.equityOop = await terminalEquity(last.index)
  }

  function moveTo(i, expand) {
    const node = row()[i]
    if (!expand && node?.type === 'chance') {
      state.selectedChance = i
      state.current = Math.max(state.current, i + 1)
      return
    }
    state.current = i
    if (state.selectedChance >= i) state.selectedChance = -1
    if (state.selectedChance < 0) state.selectedChance = firstUndealtChance(i)
  }

  async function appendChance(i, prevPlayer, append, totals) {
    const turnDealtBefore = row()[0].board.length === 4 || row().some((node) => node.type === 'chance')
    const street = turnDealtBefore ? 'river' : 'turn'
    const live = firstUndealtChance(i) >= 0 ? 0n : await at(pathTo(row(), i), api.possibleCards)
    const chance = chanceNode(i, street, prevPlayer, live, totals[0], config())
    row().push(chance)
    const labels = await at(pathTo(row(), state.selectedChance >= 0 ? state.selectedChance : i), () =>
      api.actionsAfter([...append, -1]),
    )
    row().push(playerNode(i + 1, 'oop', labels))
    state.current = i + 1
    if (state.selectedChance >= 0) return null
    state.selectedChance = i
    return at(pathTo(row(), i), () => api.chanceReports([-1], 'oop', labels.length))
  }

  // Cuts the row after i and appends what the labels start with; answers the
  // chance reports of a newly selected chance card.
  async function expandAt(i, labels, append, totals) {
    row().splice(i)
    const before = row()[i - 1]
    const prevPlayer = before.type === 'player' ? before.player : 'ip'
    if (labels[0] === 'chance') return appendChance(i, prevPlayer, append, totals)
    if (labels[0] === 'terminal') {
      row().push(terminalNode(i, prevPlayer, -1, totals, config()))
      row()[i].equityOop = await terminalEquity(i)
    } else {
      row().push(playerNode(i, before.type === 'player' ? otherPlayer(before.player) : 'oop', labels))
    }
    return null
  }

  // Opens spot i; `expand` after an action was chosen (the row is rebuilt
  // after i), `recompute` after a card was dealt. Answers the update, or null
  // when the request is ignored.
  async function open(i, { expand = false, recompute = false } = {}) {
    if (i === 0 && !state.locked) return open(1, { expand: true })
    if (ignored(i, { expand, recompute })) return null
    state.locked = true
    try {
      // Not awaited: the line needs no answer, and every round trip delays the move.
      api.printToConsole('????????')
      api.onHoverReset?.()
      if (recompute) {
        const dealt = state.selectedChance
        state.selectedChance = -1
        await recomputeAfterDeal(dealt)
      }
      moveTo(i, expand)
      const anchor = state.selectedChance >= 0 ? state.selectedChance : state.current
      const anchorPath = pathTo(row(), anchor)
      const results = await at(anchorPath, api.getResults)
      const append =
        state.selectedChance >= 0 ? row().slice(state.selectedChance, state.current).map((node) => node.selectedIndex) : []
      const labels = await at(anchorPath, () => api.actionsAfter(append))
      let chanceReports = null
      const reportable =
        state.selectedChance >= 0 && laterChance(state.selectedChance, state.current) < 0 && labels[0] !== 'chance'
      if (reportable) {
        const [player, count] =
          labels[0] === 'terminal' ? ['terminal', 0] : [append.length % 2 === 1 ? 'oop' : 'ip', labels.length]
        chanceReports = await at(anchorPath, () => api.chanceReports(append, player, count))
      }
      const shownTotals = await at(anchorPath, () => api.totalBetAmount([]))
      const totals = append.length ? await at(anchorPath, () => api.totalBetAmount(append)) : shownTotals
      if (expand) chanceReports = (await expandAt(i, labels, append, totals)) ?? chanceReports
      return {
        spot: row()[state.current],
        selectedChance: state.selectedChance,
        chance: row()[state.selectedChance] ?? null,
        board: boardUpTo(row(), state.selectedChance >= 0 ? state.selectedChance : state.current),
        results,
        chanceReports,
        totals: shownTotals,
      }
    } finally {
      state.locked = false
    }
  }

  return {
    open,

    async rebuild() {
      state.row = [rootNode(config())]
      state.current = -1
      state.selectedChance = -1
      state.locked = false
      return open(1, { expand: true })
    },

    chooseAction(k, actionIndex) {
      if (state.locked) return null
      const node = row()[k]
      node.selectedIndex = actionIndex
      for (const action of node.actions) action.isSelected = action.index === actionIndex
      return open(k + 1, { expand: true })
    },

    deal(card) {
      const node = row()[state.selectedChance]
      if (state.locked || !node || node.cards[card].isDead) return null
      node.selectedIndex = card
      for (const entry of node.cards) entry.isSelected = entry.card === card
      return open(state.current, { recompute: true })
    },
  }
}
