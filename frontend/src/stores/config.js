import { defineStore } from 'pinia'
import { SIZE_KEYS } from '../invokes.js'
import { sanitizeBetSizes } from '../betSizes.js'

// The fields of a spot's configuration, shared by the edited config and its
// two copies; `number` and `list` give each store its own starting values.
function configFields({ number, list }) {
  return {
    board: list(),
    startingPot: number(20),
    effectiveStack: number(100),
    rakePercent: number(0),
    rakeCap: number(0),
    donkOption: false,
    ...Object.fromEntries(SIZE_KEYS.map((key) => [key, ''])),
    addAllInThreshold: number(150),
    forceAllInThreshold: number(20),
    mergingThreshold: number(10),
    expectedBoardLength: number(0),
    addedLines: '',
    removedLines: '',
    usingICM: false,
    // the ICM lists as typed, and as converted for the game
    payoutsText: '',
    stacksText: '',
    payoutsICM: list([0]),
    stacksICM: list([0]),
    oopStackICM: number(0),
    ipStackICM: number(0),
  }
}

// Every field is copied, lists as new lists.
function copyFields(from, to) {
  for (const key of Object.keys(to.$state)) {
    to[key] = Array.isArray(from[key]) ? [...from[key]] : from[key]
  }
}

// One getter per size text, `oopFlopBetSanitized` ...: its check, raise fields
// in raise mode.
const sanitizedGetters = Object.fromEntries(
  SIZE_KEYS.map((key) => [`${key}Sanitized`, (state) => sanitizeBetSizes(state[key], key.endsWith('Raise'))]),
)

export const useConfigStore = defineStore('config', {
  state: () => configFields({ number: (n) => n, list: (initial = []) => [...initial] }),
  getters: sanitizedGetters,
})

export const useTmpConfigStore = defineStore('tmpConfig', {
  state: () => configFields({ number: () => 0, list: () => [0] }),
  actions: {
    // taken when a tree is built
    copyConfigIntoTmp() {
      copyFields(useConfigStore(), this)
    },
  },
})

export const useSavedConfigStore = defineStore('savedConfig', {
  state: () => configFields({ number: () => 0, list: () => [] }),
  actions: {
    // taken once game_init succeeded; the results screens read the solved spot from it
    copyTmpToSaved() {
      copyFields(useTmpConfigStore(), this)
    },
  },
})
