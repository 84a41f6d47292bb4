// Equity realisation sets a hand's EV against its share of the pot. Under
// ICM the EV is a change of tournament equity, counted in chips at one rate
// for the whole tournament, while the pot stays chips: a hand that gives up
// can read above 100 %. The screens show no EQR for such a spot, and say why.

export const EQR_UNDER_ICM = 'No EQR under ICM: EV is a change of tournament equity, which equity × pot does not measure'

// The note for a spot, or '' for a chip spot, whose EQR stands.
export const eqrNote = (spot) => (spot.usingICM ? EQR_UNDER_ICM : '')

// Results or chance reports with every EQR missing, so that the grid, the
// table, the chart and the cards all show none; null stays null.
export function withoutEqr(record) {
  if (!record) return record
  const missing = (list) => Array.from(list, () => NaN)
  return {
    ...record,
    eqr: record.eqr.map(missing),
    ...(record.eqrBase && { eqrBase: missing(record.eqrBase) }),
  }
}
