// The preflop viewer's choices: formats, positions, the ranges a position pair
// offers, their chart paths and their action labels.
import { preflopSizing } from './sizing.js'

export const CHART_ROOT = 'preflop_ranges_viewer'

const NINE = ['UTG', 'UTG1', 'UTG2', 'LJ', 'HJ', 'CO', 'BTN', 'SB', 'BB']
const SIX = ['UTG', 'HJ', 'CO', 'BTN', 'SB', 'BB']
const PREFLOP_ORDER = { '9max': NINE, '6max': SIX, HU: ['SB', 'BB'] }

export const formatFolder = (tournament, table) => (tournament ? `${table}_mtt` : table)

export const chartPath = (folder, stack, rest) => `${CHART_ROOT}/${folder}/${stack}/${rest}`

// The tables and stacks the viewer offers for a format.
export const viewerTables = (tournament) => (tournament ? ['9max', '6max'] : ['9max', '6max', 'HU'])
export function viewerStacks(tournament, table) {
  if (tournament) return ['20bb', '40bb']
  return table === 'HU' ? ['100bb', '50bb'] : ['100bb']
}

export function rfiPositions(table) {
  return PREFLOP_ORDER[table].filter((position) => position !== 'BB')
}

// Who can answer an open from `position`: the big blind against the small
// blind, otherwise the blinds and every later seat.
export function villainChoices(table, position) {
  if (position === 'SB') return ['BB']
  const order = PREFLOP_ORDER[table]
  const later = order.slice(order.indexOf(position) + 1).filter((p) => p !== 'SB' && p !== 'BB')
  return ['SB', 'BB', ...later]
}

// The viewer's sizes: its own format choice stands in for the game type.
export function viewerSizing(tournament, stack, position) {
  const depth = Number.parseFloat(stack)
  if (tournament && stack === '20bb') return { ...preflopSizing('MTT', 20, position), fourBet: 20 }
  if (tournament && stack === '40bb') return preflopSizing('MTT', 40, position)
  return preflopSizing('Cash', stack === '50bb' ? 50 : depth, position)
}

// The ranges of opener P and villain V, each with its chart file.
export function rangeList({ tournament, stack, position, villain }) {
  if (!position) return []
  const list = [{ name: `${position} RFI`, kind: 'RFI', file: `${position}/RFI.txt` }]
  if (!villain) return list
  const P = position
  const V = villain
  list.push(
    { name: `${V} vs ${P} RFI`, kind: 'vsRFI', file: `${P}/${V}/FACINGRFI.txt`, responder: V },
    { name: `${P} vs ${V} 3B`, kind: '3B', file: `${V}/${P}/FACING3B.txt`, responder: P },
  )
  const deepCash = !tournament && (stack === '50bb' || stack === '100bb')
  const mtt40 = tournament && stack === '40bb'
  if (deepCash || mtt40) list.push({ name: `${V} vs ${P} 4B`, kind: '4B', file: `${P}/${V}/FACING4B.txt`, responder: V })
  if (deepCash || (mtt40 && P === 'SB' && V === 'BB')) {
    list.push({ name: `${P} vs ${V} 5B Jam`, kind: '5B', file: `${V}/${P}/FACING5B.txt`, responder: P })
  }
  return list
}

// The action labels of a range, from its kind, the chart's actions and the
// responder's sizes.
export function actionLabels(range, { tournament, stack, position }, chart) {
  const depth = Number.parseFloat(stack)
  const { allinOnly, anyAggression } = chart
  if (range.kind === 'RFI') {
    return allinOnly ? ['All-in', 'Fold'] : [`Raise ${viewerSizing(tournament, stack, position).open}`, 'Fold']
  }
  if (range.kind === '5B') return ['Call', 'Fold']
  if (range.kind === '4B') {
    if (allinOnly) return ['All-in', 'Call', 'Fold']
    return anyAggression ? [`Raise ${depth}`, 'Call', 'Fold'] : ['Call', 'Fold']
  }
  // A chart in which no hand raises answers a jam (or a raise nobody re-raises):
  // its raise would be offered at 0 % everywhere.
  if (!anyAggression) return ['Call', 'Fold']
  const sizes = viewerSizing(tournament, stack, range.responder)
  const next = range.kind === 'vsRFI' ? sizes.threeBet : sizes.fourBet
  return allinOnly || next >= depth ? ['All-in', 'Call', 'Fold'] : [`Raise ${next}`, 'Call', 'Fold']
}

export const facesJam = (labels) => labels.length === 2 && labels[0] === 'Call' && labels[1] === 'Fold'
