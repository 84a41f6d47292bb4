// The game panel's fields and the rules Build Tree holds them to, in the order
// it checks them. A field is flagged exactly when one of its rules fails, so
// that what is red is what the build refuses, and the other way round.
import { MAX_POT_OR_STACK, rakeCapProblem, rakePercentProblem } from './configChecks.js'
import { otherPlayersStacks, parseNumberList } from './configFile.js'
import { entriesOf, listProblem, MAX_NATIVE_INT, payoutsReading, readNumber, stacksReading } from './numberTexts.js'

const isWhole = (value) => Number.isInteger(Number(value))

// With ICM the tree's stacks are played out of both tournament stacks, so
// the effective stack cannot be larger than the smaller of them.
const smallerIcmStack = (config) => Math.min(Number(config.oopStackICM), Number(config.ipStackICM))

// A blank list, and a lone 0 (as older saved configurations hold): payouts
// "not set". Other texts, "000" among them, are read entry by entry, so that
// their own rule names what is wrong with them.
const notSet = (text) => ['', '0'].includes(text.trim())

// The most players the native ICM evaluation takes, the spot's two included:
// more would build for minutes.
export const MAX_ICM_PLAYERS = 20

// The other players still in the tournament: none when the list is blank,
// or a lone 0 as older saved configurations hold.
const otherPlayerCount = (stacksText) => otherPlayersStacks(parseNumberList(stacksText)).length

// The prize money the remaining players still play for: the prizes of as
// many places as there are players, less what each of them is sure of, which
// is the last of those prizes when every one of them is paid. The native
// side's set-up computes the same.
function contestedPrizes(payouts, players) {
  const prizes = [...payouts].sort((a, b) => b - a).slice(0, players)
  const contested = prizes.reduce((sum, prize) => sum + prize, 0)
  return prizes.length === players ? contested - players * prizes[players - 1] : contested
}

function payoutsProblem(config) {
  const problem = listProblem(config.payoutsText, 'Payouts')
  if (problem) return problem
  // the native side adds the payouts up in the same integers
  const payouts = entriesOf(config.payoutsText).map(Number)
  const total = payouts.reduce((sum, payout) => sum + payout, 0)
  if (total > MAX_NATIVE_INT) return `Payouts add up to more than ${MAX_NATIVE_INT}`
  if (total === 0) return 'Payouts add up to 0: no place is paid'
  if (contestedPrizes(payouts, otherPlayerCount(config.stacksText) + 2) === 0) {
    return 'No prize money is contested: every remaining player is paid the same'
  }
  return null
}

function stacksProblem(text) {
  const problem = listProblem(text, 'Stacks')
  if (problem) return problem
  const entries = entriesOf(text)
  // the two stacks in the hand stop at this limit: a tournament scaled down
  // to fit must scale the others with them, or ICM pays another tournament
  const tooLarge = entries.find((entry) => Number(entry) > MAX_POT_OR_STACK)
  if (tooLarge) return `Stacks: ${tooLarge} must not exceed ${MAX_POT_OR_STACK}`
  if (entries.length + 2 > MAX_ICM_PLAYERS) {
    return `ICM takes at most ${MAX_ICM_PLAYERS} players: Stacks may list at most ${MAX_ICM_PLAYERS - 2} others`
  }
  const busted = entries.findIndex((entry) => Number(entry) === 0)
  if (busted < 0 || entries.length === 1) return null
  return `Stacks: entry ${busted + 1} is 0; list only the players who still have chips`
}

const positive = (key, message) => (config) => (Number(config[key]) > 0 ? null : message)
const atMost = (key, limit, message) => (config) => (Number(config[key]) > limit ? message : null)
const whole = (key, message) => (config) => (isWhole(config[key]) ? null : message)
// A field holds a number, or the text typed when it does not read as one:
// such a text is refused for what it is, before the field's value is checked.
const read = (key, name) => (config) => readNumber(config[key], name).problem ?? null
// A negative stack is refused as typed; 0 or nothing is a stack not set.
const icmStackSet = (key, name, notSetMessage) => (config) =>
  Number(config[key]) < 0 ? `${name} must be positive, not ${String(config[key]).trim()}` : positive(key, notSetMessage)(config)

// {field, mode, check}: `mode` "icm" or "cash" when the rule belongs to one
// tab only; `check` answers a message, or null when the rule holds.
const RULES = [
  { field: 'startingPot', check: read('startingPot', 'Starting pot') },
  { field: 'startingPot', check: positive('startingPot', 'Starting pot must be positive') },
  { field: 'startingPot', check: atMost('startingPot', MAX_POT_OR_STACK, 'Starting pot is too large') },
  { field: 'oopStackICM', mode: 'icm', check: read('oopStackICM', 'OOP stack ICM') },
  { field: 'oopStackICM', mode: 'icm', check: icmStackSet('oopStackICM', 'OOP stack ICM', 'oop stack ICM not set') },
  { field: 'ipStackICM', mode: 'icm', check: read('ipStackICM', 'IP stack ICM') },
  { field: 'ipStackICM', mode: 'icm', check: icmStackSet('ipStackICM', 'IP stack ICM', 'ip stack ICM not set') },
  {
    field: 'payouts',
    mode: 'icm',
    // the console line is the first payout, which is 0 here
    check: (config) => (notSet(config.payoutsText) ? { message: 'payouts not set', print: '0' } : null),
  },
  { field: 'startingPot', check: whole('startingPot', 'Starting pot must be an integer') },
  { field: 'effectiveStack', check: read('effectiveStack', 'Effective stack') },
  { field: 'effectiveStack', check: positive('effectiveStack', 'Effective stack must be positive') },
  { field: 'effectiveStack', check: atMost('effectiveStack', MAX_POT_OR_STACK, 'Effective stack is too large') },
  { field: 'effectiveStack', check: whole('effectiveStack', 'Effective stack must be an integer') },
  { field: 'rakePercent', mode: 'cash', check: (config) => rakePercentProblem(config.rakePercent) },
  { field: 'rakeCap', mode: 'cash', check: (config) => rakeCapProblem(config.rakeCap) },
  ...[
    ['oopStackICM', 'OOP stack ICM'],
    ['ipStackICM', 'IP stack ICM'],
  ].flatMap(([field, name]) => [
    { field, mode: 'icm', check: atMost(field, MAX_POT_OR_STACK, `${name} must not exceed ${MAX_POT_OR_STACK}`) },
    { field, mode: 'icm', check: whole(field, `${name} must be an integer`) },
  ]),
  { field: 'payouts', mode: 'icm', check: payoutsProblem },
  { field: 'stacks', mode: 'icm', check: (config) => stacksProblem(config.stacksText) },
  {
    field: 'effectiveStack',
    mode: 'icm',
    // measured against a stack that is itself refused, the advice would be refused too
    check: (config) =>
      !icmStacksRefused(config) && Number(config.effectiveStack) > smallerIcmStack(config)
        ? `Effective stack must not exceed the smaller ICM stack (${smallerIcmStack(config)})`
        : null,
  },
]

const icmStacksRefused = (config) =>
  RULES.some(({ field, check }) => (field === 'oopStackICM' || field === 'ipStackICM') && check(config))

// Each failing rule of the tab in use, in order, as {field, message, print?}:
// `print` is a line for the native console that the build writes first.
function* failures(config) {
  const mode = config.usingICM ? 'icm' : 'cash'
  for (const { field, mode: only, check } of RULES) {
    if (only && only !== mode) continue
    const found = check(config)
    if (found) yield { field, ...(typeof found === 'string' ? { message: found } : found) }
  }
}

// The first rule the game fields break, or null.
export function gameFieldProblem(config) {
  return failures(config).next().value ?? null
}

// field -> the first message of its rules, for the fields that break one.
export function gameFieldProblems(config) {
  const problems = {}
  for (const { field, message } of failures(config)) problems[field] ??= message
  return problems
}

// field -> a notice that refuses nothing. In the ICM tab an effective stack
// below both tournament stacks ends the tree's betting short of all-in, while
// the payoffs count the chips behind it: a spot other than the one typed.
export function gameFieldNotices(config) {
  if (!config.usingICM) return {}
  const problems = gameFieldProblems(config)
  if (problems.effectiveStack || problems.oopStackICM || problems.ipStackICM) return {}
  const effective = Number(config.effectiveStack)
  const smaller = smallerIcmStack(config)
  if (effective >= smaller) return {}
  return {
    effectiveStack: `Below the smaller ICM stack (${smaller}): the tree stops at ${effective} chips, before all-in, while ICM pays as if the stacks were deeper`,
  }
}

// field -> what its valid text was read as, shown under the two ICM lists so
// that a misreading shows before the build.
export function gameFieldReadings(config) {
  if (!config.usingICM) return {}
  const problems = gameFieldProblems(config)
  return {
    ...(!problems.payouts && { payouts: payoutsReading(config.payoutsText) }),
    ...(!problems.stacks && { stacks: stacksReading(config.stacksText) }),
  }
}
