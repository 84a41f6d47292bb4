// The tree editor's row of cards: the line from the root to the spot being
// edited, kept equal to the native tree's history. Every card after the root
// is read from the node the native history has reached.
import { ref } from 'vue'
import {
  treeActions,
  treeApplyHistory,
  treeBackToRoot,
  treeIsChanceNode,
  treeIsTerminalNode,
  treePlay,
  treeTotalBetAmount,
} from '../invokes.js'
import { actionToken, rootStreet, splitActionLabel, streetLabel } from '../treeWalk.js'

export function useTreeWalk({ boardLength, startingPot, effectiveStack }) {
  const cards = ref([])
  const current = ref(0)
  // both players' chips over the hand at the current card
  const totals = ref([0, 0])

  const tokensBefore = (index) =>
    cards.value
      .slice(0, index)
      .filter((card) => card.type === 'player' && card.selectedIndex >= 0)
      .map((card) => actionToken(card.actions[card.selectedIndex]))

  async function playerCard(player) {
    const labels = await treeActions()
    return {
      type: 'player',
      player,
      selectedIndex: -1,
      actions: labels.map((label, index) => ({ index, ...splitActionLabel(label) })),
    }
  }

  async function appendNext() {
    const last = cards.value.at(-1)
    const [oop, ip] = await treeTotalBetAmount()
    if (await treeIsTerminalNode()) {
      const folded = last.actions[last.selectedIndex].name === 'Fold'
      cards.value.push({
        type: 'terminal',
        player: 'end',
        prevPlayer: last.player,
        winner: folded ? `${last.player === 'oop' ? 'IP' : 'OOP'} Wins ` : '',
        pot: startingPot + oop + ip,
      })
    } else if (await treeIsChanceNode()) {
      const dealt = cards.value.filter((card) => card.type === 'chance').length
      cards.value.push({
        type: 'chance',
        player: streetLabel(rootStreet(boardLength) + dealt + 1).toLowerCase(),
        prevPlayer: last.player,
        pot: startingPot + 2 * oop,
        stack: effectiveStack - oop,
      })
      cards.value.push(await playerCard('oop'))
    } else {
      cards.value.push(await playerCard(last.player === 'oop' ? 'ip' : 'oop'))
    }
  }

  async function select(index) {
    current.value = index
    await treeApplyHistory(tokensBefore(index))
    totals.value = await treeTotalBetAmount()
  }

  // Rebuilds the row from the root, replaying the chosen actions until one is
  // no longer in the tree, and makes `target` (or the last card) current.
  async function replay(target) {
    const tokens = tokensBefore(cards.value.length)
    await treeBackToRoot()
    const root = { type: 'root', player: streetLabel(rootStreet(boardLength)).toLowerCase(), pot: startingPot, stack: effectiveStack }
    cards.value = [root, await playerCard('oop')]
    for (const token of tokens) {
      const index = await treePlay(token)
      if (index < 0) break
      cards.value.at(-1).selectedIndex = index
      await appendNext()
    }
    await select(Math.min(target, cards.value.length - 1))
  }

  // Choosing an action cuts the row after its card and makes the next spot current.
  async function choose(cardIndex, actionIndex) {
    cards.value = cards.value.slice(0, cardIndex + 1)
    cards.value[cardIndex].selectedIndex = actionIndex
    await treeApplyHistory(tokensBefore(cardIndex + 1))
    await appendNext()
    await select(cards.value.length - 1)
  }

  return { cards, current, totals, select, replay, choose }
}
