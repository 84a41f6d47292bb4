// What the range and config file panels share: a selection, the name box's
// mode, and file errors that are printed natively while the panel keeps its
// state. `readListing` reads the panel's folder into its own refs.
import { onMounted, ref } from 'vue'
import { printNative } from '../nativeConsole.js'

export function useFilePanel(readListing) {
  const selected = ref(null)
  // the action waiting for a name ('new', 'rename', 'save'), null while the box is closed
  const editing = ref(null)

  async function attempt(work) {
    try {
      await work()
    } catch (error) {
      await printNative(String(error))
    }
  }

  const list = () => attempt(readListing)

  function open(mode) {
    if (mode === 'rename' && !selected.value) return
    editing.value = mode
  }

  // Runs `work(mode, name)` for the committed name, then lists again.
  async function commit(name, work) {
    const mode = editing.value
    editing.value = null
    await attempt(() => work(mode, name))
    await list()
  }

  // A failed removal goes to the browser console.
  async function remove(removeSelected) {
    if (!selected.value) return
    try {
      await removeSelected(selected.value)
      selected.value = null
    } catch (error) {
      console.error('Failed to delete:', error)
    }
    await list()
  }

  onMounted(list)
  return { selected, editing, attempt, list, open, commit, remove }
}
