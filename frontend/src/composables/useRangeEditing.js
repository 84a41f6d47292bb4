// Editing one range slot: every change goes to the native slot and to the
// page's copy (the app store's `ranges`) in the same step, so the two stay
// equal. Used for the two players' ranges and the folded players' ones.
import { ref } from 'vue'
import {
  rangeClear,
  rangeFromString,
  rangeGetWeights,
  rangeInvert,
  rangeNumCombos,
  rangeToString,
  rangeUpdate,
} from '../invokes.js'
import { useAppStore } from '../stores/app.js'
import { cellIndex } from '../rangeGrid.js'
import { cleanRangeText, rangeTextProblem, SELECT_ALL_TEXT } from '../rangeText.js'

export function useRangeEditing(slot, initialText = '') {
  const app = useAppStore()
  const text = ref(initialText)
  const error = ref('')
  const combos = ref(0)

  // Refreshes overlap while the mouse paints; only the last one's reply counts.
  let lastRefresh = 0
  async function refresh() {
    const tag = ++lastRefresh
    const canonical = await rangeToString(slot)
    const count = await rangeNumCombos(slot)
    if (tag !== lastRefresh) return
    text.value = canonical
    combos.value = count
    showError('')
  }

  function showError(message) {
    error.value = message
    app.rangeTextRefused[slot] = message !== ''
  }

  async function setCell(row, col, percent) {
    await rangeUpdate(slot, row, col, percent / 100)
    app.ranges[slot][cellIndex(row, col)] = percent
    await refresh()
  }

  // The page check first, then the native parser; on success the grid is read
  // back and the text becomes the native canonical form. Answers whether the
  // text was taken.
  async function applyText(typed) {
    const cleaned = cleanRangeText(typed)
    const problem = rangeTextProblem(cleaned)
    if (problem) {
      showError(problem)
      return false
    }
    const refused = await rangeFromString(slot, cleaned)
    if (refused) {
      showError(refused)
      return false
    }
    const weights = await rangeGetWeights(slot)
    app.ranges[slot] = weights.map((weight) => weight * 100)
    await refresh()
    return true
  }

  async function clear() {
    await rangeClear(slot)
    lastRefresh++
    app.ranges[slot] = new Array(169).fill(0)
    text.value = ''
    showError('')
    combos.value = 0
  }

  async function invert() {
    await rangeInvert(slot)
    app.ranges[slot] = app.ranges[slot].map((percent) => 100 - percent)
    await refresh()
  }

  const selectAll = () => applyText(SELECT_ALL_TEXT)

  // An editor opened on a slot that already holds a range (a folded player's,
  // edited again) counts it from the slot rather than from zero.
  if (initialText !== '') refresh()

  return { text, error, combos, setCell, applyText, clear, invert, selectAll, refresh }
}
