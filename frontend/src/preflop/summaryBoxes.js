// The boxes under a chart: each action's share of the range, weighted by
// combinations, with the action's colour and the range it copies.
const ACTIONS = [
  { field: 'allin', copyLabel: 'All-in', colorKey: 'chartAllinColor' },
  { field: 'raise', copyLabel: 'Raise', colorKey: 'chartRaiseColor' },
  { field: 'call', copyLabel: 'Call', colorKey: 'chartCallColor' },
  { field: 'fold', copyLabel: 'Fold', colorKey: 'chartFoldColor' },
]
const byField = Object.fromEntries(ACTIONS.map((action) => [action.field, action]))

const percentText = (part, weight) => `${(weight > 0 ? (100 * part) / weight : 0).toFixed(1)}%`

function fieldOfLabel(label) {
  if (label.startsWith('All-in')) return 'allin'
  return label.split(' ')[0].toLowerCase()
}

export function summaryBoxes(totals, labels, kinds, colors) {
  const { allin, raise, call, fold, weight } = totals
  const box = (label, part, field, colorField = field) => ({
    label,
    percent: percentText(part, weight),
    field,
    copyLabel: byField[field].copyLabel,
    color: colors[byField[colorField].colorKey],
  })
  if (labels.length === 2 && labels[0] === 'Call' && labels[1] === 'Fold') {
    return [box('Call', call + raise + allin, 'call'), box('Fold', fold, 'fold')]
  }
  if (kinds.both) {
    return ACTIONS.filter(({ field }) => totals[field] > 0).map(({ field, copyLabel }) =>
      box(labels.find((l) => fieldOfLabel(l) === field) ?? copyLabel, totals[field], field))
  }
  const aggressive = fieldOfLabel(labels[0])
  const firstColor = kinds.allins ? 'allin' : 'raise'
  const first = box(labels[0], raise + allin, aggressive, firstColor)
  if (labels.length === 3) return [first, box(labels[1], call, 'call'), box(labels[2], fold, 'fold')]
  return [first, box(labels[1], fold, 'fold')]
}
