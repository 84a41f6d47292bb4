// Text from the identity provider as the page shows it. Its claims are whatever
// their holder made them, so a shown address or id must not read as another:
// every character that draws nothing, or too little to be told apart, is shown
// as an escape such as \u{3164}, and a domain with characters outside ASCII in
// its punycode form (xn--…), as a browser's address bar shows it. Texts are
// answered as lists of units (a character, with the marks it carries, or an
// escape), so that a shortened text never cuts an escape in two.
// The package by its file: the bare name is Node's own, deprecated module.
import { encode } from 'punycode/punycode.es6.js'
import { mixesScripts } from './scripts.js'

export const escaped = (codePoint) => `\\u{${codePoint.toString(16).toUpperCase()}}`

// Characters that draw nothing, or nothing a reader can tell from nothing:
// controls and format characters (U+200B, the bidirectional overrides, ...),
// every space but U+0020, private-use, unassigned and lone surrogate code
// points, whatever Unicode marks as ignorable in display (variation selectors,
// the Hangul fillers U+115F, U+1160, U+3164, U+FFA0, ...) and the blank
// symbols U+2800 and U+1D159. A backslash is escaped too, so that every
// backslash shown begins an escape and none can be faked.
const HIDDEN = /[\\\p{Cc}\p{Cf}\p{Co}\p{Cn}\p{Cs}\p{Zl}\p{Zp}\p{Default_Ignorable_Code_Point}\u{2800}\u{1D159}]|(?! )\p{Zs}/u
const MARK = /\p{M}/u
const LETTER_BEYOND_ASCII = /(?![\0-\x7F])\p{L}/u

// Combining marks are part of the writing of many scripts (Devanagari vowel
// signs, Thai tone marks, Arabic vowels), so a mark on a letter beyond ASCII
// stands, up to this many on one letter: more stack out of the line. A mark on
// an ASCII character, or on nothing, is escaped: a dot below or a stroke
// through is easily missed, and an address of ASCII letters needs no marks.
const MARKS_PER_LETTER = 2

// `text` as units, each character as it stands or escaped (see above).
export function shownUnits(text) {
  const units = []
  let marksLeft = 0
  for (const character of String(text)) {
    const point = character.codePointAt(0)
    if (HIDDEN.test(character)) {
      units.push(escaped(point))
      marksLeft = 0
    } else if (MARK.test(character)) {
      if (marksLeft > 0) {
        units[units.length - 1] += character
        marksLeft -= 1
      } else {
        units.push(escaped(point))
      }
    } else {
      units.push(character)
      marksLeft = LETTER_BEYOND_ASCII.test(character) ? MARKS_PER_LETTER : 0
    }
  }
  return units
}

export const shownText = (text) => shownUnits(text).join('')

const ASCII = /^[\0-\x7F]*$/

// Escapes every character of `text` that is not printable ASCII.
const asciiUnits = (text) =>
  Array.from(text, (c) => (/[ -[\]-~]/.test(c) ? c : escaped(c.codePointAt(0))))

// A character beyond ASCII whose compatibility form is ASCII (a mathematical,
// circled or full-width letter, the roman numeral "ⅼ") reads as that ASCII in
// any company, whatever script it counts in or none.
const readsAsAscii = (text) => Array.from(text).some((c) => !ASCII.test(c) && ASCII.test(c.normalize('NFKC')))

// The local part of an address (before its "@"). One that mixes scripts, as
// "pl\u0430yer" with its Cyrillic "а" does, or holds a character that reads as
// ASCII, shows every character beyond ASCII as an escape; one written in a
// single script shows as it stands.
export function shownLocalPartUnits(local) {
  const text = String(local)
  return mixesScripts(text) || readsAsAscii(text) ? asciiUnits(text) : shownUnits(text)
}

// One label of a domain: ASCII as it stands, any other in punycode. Punycode
// cannot encode a label whose numbers outgrow 32 bits (thousands of
// characters, far beyond any real label): its characters beyond ASCII are
// escaped instead.
function labelUnits(label) {
  if (ASCII.test(label)) return asciiUnits(label)
  try {
    return asciiUnits(`xn--${encode(label)}`)
  } catch {
    return asciiUnits(label)
  }
}

// A domain as units of printable ASCII. Labels are split at "." only: the
// ideographic and full-width dots that name resolution reads as "." would
// otherwise pass for one, so they stay inside their label and are encoded.
export function shownDomainUnits(domain) {
  const units = []
  String(domain)
    .split('.')
    .forEach((label, i) => {
      if (i > 0) units.push('.')
      units.push(...labelUnits(label))
    })
  return units
}
