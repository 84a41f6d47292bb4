// Texts and figures of the run-solver and bunching screens.

const COMBOS = 1326

// The loop's position: negative while the run is still being prepared.
export const ALLOCATING = -1
export const PREPARING_BUNCHING = -2

export function iterationText(iteration) {
  if (iteration === ALLOCATING) return 'Allocating memory...'
  if (iteration === PREPARING_BUNCHING) return 'Collecting bunching data...'
  return `Iteration: ${iteration}`
}

// Exploitability in chips as a share of the pot, in percent, two decimals.
export const exploitabilityPercent = (chips, pot) => ((chips * 100) / pot).toFixed(2)

export const secondsText = (ms) => (ms / 1000).toFixed(2)

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB']

// 1536 -> "1.5 KB": binary steps, one decimal above bytes.
export function formatBytes(bytes) {
  let value = bytes
  let unit = 0
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024
    unit++
  }
  return unit === 0 ? `${value} B` : `${value.toFixed(1)} ${UNITS[unit]}`
}

// "<combos> combos (<percent>%) ": a full range reads 100 whatever rounding
// left in its count.
export function comboLine(combos) {
  const percent = combos >= 0.9995 * COMBOS ? '100' : ((combos * 100) / COMBOS).toFixed(1)
  return `${combos.toFixed(1)} combos (${percent}%) `
}

// What the bunching tables take for 0 to 4 folded players.
const BUNCHING_RAM = ['-', '60MB', '60MB', '190MB', '3.5GB']
export const bunchingRamUsage = (foldedPlayers) => BUNCHING_RAM[foldedPlayers]

// The bunching computation's three phases of 0-100 percent as one share 0..1.
export const bunchingShare = (phase, percent) => (phase === 0 ? 0 : ((phase - 1) * 100 + percent) / 300)
