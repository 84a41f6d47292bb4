// Lines of the betting tree in words: the native line text "B30-C|X-X" reads
// "Bet 30 - Call, Check - Check".

const WORDS = { F: 'Fold', X: 'Check', C: 'Call' }
const AMOUNT_WORDS = { B: 'Bet', R: 'Raise', A: 'All-in' }
export const INVALID_LINE = 'Invalid line string'

export function formatLineString(line) {
  if (line === '(Root)') return line
  let out = ''
  for (let i = 0; i < line.length; i++) {
    const c = line[i]
    if (c === '-') out += ' - '
    else if (c === '|') out += ', '
    else if (WORDS[c]) out += WORDS[c]
    else if (AMOUNT_WORDS[c]) {
      const digits = line.slice(i + 1).match(/^\d*/)[0]
      out += `${AMOUNT_WORDS[c]} ${digits === '' ? 0 : Number(digits)}`
      i += digits.length
    } else return INVALID_LINE
  }
  return out
}

// The native lines text, several lines joined with ",", as a list.
export const splitLines = (lines) => (lines === '' ? [] : lines.split(','))
