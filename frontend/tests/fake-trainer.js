// A trainer hand as the native trainer commands serve it, walked node by
// node in memory. Nodes: {freqs, names, evs, villain, card, results, children}.
import { createPinia, setActivePinia } from 'pinia'
import { useAppStore } from '../src/stores/app.js'

// A fresh app store on the trainer screen, with empty browser storage and
// the fake bridge reset.
export function trainerApp(fake) {
  setActivePinia(createPinia())
  localStorage.clear()
  const app = useAppStore()
  app.navView = 'trainer'
  fake.reset()
  return app
}
export const card = (text) => '23456789TJQKA'.indexOf(text[0]) * 4 + 'cdhs'.indexOf(text[1])
export const packed = (text) => {
  const [a, b] = text.split(' ').map(card)
  return Math.min(a, b) + 256 * Math.max(a, b)
}

const NO_RESULTS = ['', 0, 0, [[], []], [[], []], [], [[], []]]

export const node = (patch = {}) => ({
  freqs: [],
  names: [],
  evs: [],
  villain: 'None',
  card: -1,
  results: NO_RESULTS,
  children: [],
  ...patch,
})

// Installs the trainer commands on the fake bridge for `hand`:
// {settings, line, info, root, ranges}.
export function installTrainerHand(fake, hand) {
  let current = hand.root
  Object.assign(fake.handlers, {
    get_trainer_settings: () => hand.settings,
    set_trainer_settings: () => null,
    log_session_data: () => null,
    load_trainer_hand: () => {
      current = hand.root
      return hand.line
    },
    get_hand_info: () => hand.info,
    restart_hand: () => {
      current = hand.root
      return null
    },
    process_node: () => [current.freqs, current.names, current.evs, current.villain, current.card, current.results],
    process_action: ({ actionIndex }) => {
      if (actionIndex < current.children.length) current = current.children[actionIndex]
      return null
    },
    get_trainer_ranges: () => hand.ranges,
  })
}
