// What the tree commands take from a configuration after the pot and stack:
// sizes as native text, thresholds as fractions, the lines and the ICM values.
import { SIZE_KEYS } from './invokes.js'
import { appendPercentSuffix } from './betSizes.js'

const DONK_KEYS = ['oopTurnDonk', 'oopRiverDonk']

export function treeTailArgs(config) {
  return [
    ...SIZE_KEYS.map((key) =>
      DONK_KEYS.includes(key) && !config.donkOption ? '' : appendPercentSuffix(config[key]),
    ),
    config.addAllInThreshold / 100,
    config.forceAllInThreshold / 100,
    config.mergingThreshold / 100,
    config.addedLines,
    config.removedLines,
    config.usingICM,
    config.payoutsICM,
    config.stacksICM,
    Number(config.oopStackICM) || 0,
    Number(config.ipStackICM) || 0,
  ]
}
