// The look of the solver screens' buttons and number fields, from the theme.
import { computed } from 'vue'
import { useAppStore } from '../../stores/app.js'

export function useControlClasses() {
  const app = useAppStore()
  const button = computed(() => [
    'rounded px-3 py-1 font-semibold disabled:cursor-not-allowed disabled:opacity-50',
    app.coloration.btnBorder,
    app.coloration.btnText,
    app.coloration.btnHover,
    app.coloration.btnActive,
  ])
  const input = computed(() => [
    'rounded border px-2 py-0.5 disabled:opacity-50',
    app.coloration.inputBg,
    app.coloration.inputBorder,
    app.coloration.inputText,
  ])
  return { button, input }
}
