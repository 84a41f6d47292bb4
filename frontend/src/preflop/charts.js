// Preflop chart files: a JSON array of 169 entries in grid order, each
// { type, Allin, Raise, Call, Fold (percent), Range (0..1) }.

const parsedOrNull = (text) => {
  try {
    return JSON.parse(text)
  } catch {
    return null
  }
}

const percentOf = (entry, field) => (typeof entry[field] === 'number' ? entry[field] : 0)

// The share (0..1) of `action` ("Raise", "Allin", "Call", "Fold" or
// "Raise+Allin") that a hand plays; 0 when the chart does not hold it.
export function actionFrequency(text, hand, action) {
  let chart
  try {
    chart = JSON.parse(text)
  } catch (error) {
    console.error(`Error parsing action frequency for ${hand}:`, error)
    return 0
  }
  const entry = Array.isArray(chart) ? chart.find((row) => row?.type === hand) : undefined
  if (!entry) return 0
  const fields = action === 'Raise+Allin' ? ['Raise', 'Allin'] : [action]
  return fields.reduce((sum, field) => sum + percentOf(entry, field), 0) / 100
}

const someEntry = (text, test) => {
  const chart = parsedOrNull(text)
  return Array.isArray(chart) && chart.some((entry) => entry && test(entry))
}

export const hasAllins = (text) => someEntry(text, (entry) => entry.Allin > 0)
export const hasRaisesAndAllins = (text) => hasAllins(text) && someEntry(text, (entry) => entry.Raise > 0)
// Some hand raises or goes all-in: a chart without either only calls or folds.
export const hasAggression = (text) => someEntry(text, (entry) => entry.Raise > 0 || entry.Allin > 0)

// What the viewer's labels and boxes depend on in a chart's text.
export function chartKinds(text) {
  const kinds = { allins: hasAllins(text), both: hasRaisesAndAllins(text) }
  return { ...kinds, allinOnly: kinds.allins && !kinds.both, anyAggression: hasAggression(text) }
}

const combosOf = (hand) => (hand.length === 2 ? 6 : hand.endsWith('s') ? 4 : 12)
const oneDecimal = (x) => Math.round(x * 10) / 10

// The grid cells of a chart and its totals over the 169 hands, each action
// weighted by Range x the hand's combinations.
export function chartCells(chart) {
  const totals = { allin: 0, raise: 0, call: 0, fold: 0, weight: 0 }
  const cells = chart.map((entry) => {
    const [allin, raise, call, fold] = ['Allin', 'Raise', 'Call', 'Fold'].map((f) => percentOf(entry, f))
    const range = percentOf(entry, 'Range')
    const weight = range * combosOf(entry.type)
    totals.allin += (weight * allin) / 100
    totals.raise += (weight * raise) / 100
    totals.call += (weight * call) / 100
    totals.fold += (weight * fold) / 100
    totals.weight += weight
    return {
      hand: entry.type,
      allin,
      raise,
      call,
      fold,
      range,
      barHeight: range * 100,
      rounded: {
        allin: oneDecimal(allin),
        raise: oneDecimal(raise),
        call: oneDecimal(call),
        fold: oneDecimal(fold),
        red: oneDecimal(raise + allin),
        green: oneDecimal(raise + allin + call),
      },
    }
  })
  return { cells, totals }
}

// A chart of a spot no hand reaches holds no range: the viewer says so rather
// than paint every hand a fold.
export const noHandReaches = (cells) => cells.length > 0 && cells.every((cell) => !(cell.range > 0))

// The range text of one action: each hand with its weight Range x share,
// rounded to three decimals, bare when the weight is at least 0.995.
export function actionRangeText(cells, field) {
  return cells
    .map((cell) => ({ hand: cell.hand, weight: (cell.range * cell[field]) / 100 }))
    .filter(({ weight }) => weight > 0)
    .map(({ hand, weight }) => (weight >= 0.995 ? hand : `${hand}:${Math.round(weight * 1000) / 1000}`))
    .join(',')
}

// A hover figure: one decimal, "0.0" near zero.
export const hoverPercent = (x) => (Math.abs(x) < 0.05 ? '0.0' : x.toFixed(1))
