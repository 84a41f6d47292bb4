// What the tree commands take from a configuration after the pot and stack:
// sizes as native text, thresholds as fractions, the lines and the ICM values.
// A size text the page refuses is never sent: a loaded file keeps a text its
// check refuses as stored, so whoever sends asks `sizeFieldsProblem` first.
import { SIZE_KEYS } from './invokes.js'
import { appendPercentSuffix, sanitizeBetSizes } from './betSizes.js'
import { SIZE_FIELDS } from './configChecks.js'
import { otherPlayersStacks } from './configFile.js'

const DONK_FIELDS = [
  { key: 'oopTurnDonk', name: 'OOP turn donk', raise: false },
  { key: 'oopRiverDonk', name: 'OOP river donk', raise: false },
]
const DONK_KEYS = DONK_FIELDS.map(({ key }) => key)

// The donk fields count only with the donk option: without it they are not sent.
const sentFields = (config) => (config.donkOption ? [...SIZE_FIELDS, ...DONK_FIELDS] : SIZE_FIELDS)

// The first sent size field the page refuses, as "<field>: <reason>"; null
// when all of them pass.
export function sizeFieldsProblem(config) {
  for (const { key, name, raise } of sentFields(config)) {
    const { s, valid } = sanitizeBetSizes(config[key], raise)
    if (!valid) return `${name}: ${s}`
  }
  return null
}

// The fourteen size texts in the normal form the page checked, as native text
// ("60 120" as "60%,120%"); the donk texts empty without the donk option.
// For a configuration without a `sizeFieldsProblem`.
export function sizeTextArgs(config) {
  const text = (key) =>
    DONK_KEYS.includes(key) && !config.donkOption
      ? ''
      : appendPercentSuffix(sanitizeBetSizes(config[key], key.endsWith('Raise')).s)
  return Object.fromEntries(SIZE_KEYS.map((key) => [key, text(key)]))
}

export function treeTailArgs(config) {
  return {
    ...sizeTextArgs(config),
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
