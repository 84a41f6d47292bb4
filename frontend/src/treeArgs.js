// What the tree commands take from a configuration after the pot and stack:
// sizes as native text, thresholds as fractions, the lines and the ICM values.
import { SIZE_KEYS } from './invokes.js'
import { appendPercentSuffix } from './betSizes.js'
import { otherPlayersStacks } from './configFile.js'

const DONK_KEYS = ['oopTurnDonk', 'oopRiverDonk']

export function treeTailArgs(config) {
  return {
    ...Object.fromEntries(
      SIZE_KEYS.map((key) => [key, DONK_KEYS.includes(key) && !config.donkOption ? '' : appendPercentSuffix(config[key])]),
    ),
    addAllinThreshold: config.addAllInThreshold / 100,
    forceAllinThreshold: config.forceAllInThreshold / 100,
    mergingThreshold: config.mergingThreshold / 100,
    addedLines: config.addedLines,
    removedLines: config.removedLines,
    usingIcm: config.usingICM,
    payoutsIcm: config.payoutsICM,
    stacksIcm: otherPlayersStacks(config.stacksICM),
    oopStackIcm: Number(config.oopStackICM) || 0,
    ipStackIcm: Number(config.ipStackICM) || 0,
  }
}
