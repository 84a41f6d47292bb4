import { domainToASCII } from 'node:url'
import { describe, expect, it } from 'vitest'
import { decode } from 'punycode/punycode.es6.js'
import { shownDomainUnits, shownLocalPartUnits, shownText } from '../src/shownText.js'

const shownDomain = (domain) => shownDomainUnits(domain).join('')

describe('shownText', () => {
  it.each([
    ['a plain address stands', 'player.one+tag', 'player.one+tag'],
    ['U+0020 stands', 'a b', 'a b'],
    ['blank letters: Hangul fillers', '\u3164\u115F\u1160\uFFA0', '\\u{3164}\\u{115F}\\u{1160}\\u{FFA0}'],
    ['blank symbols: Braille blank, null notehead', '\u2800\u{1D159}', '\\u{2800}\\u{1D159}'],
    ['every other space', '\u00A0\u2003\u2009\u202F\u3000\u1680', '\\u{A0}\\u{2003}\\u{2009}\\u{202F}\\u{3000}\\u{1680}'],
    ['line and paragraph separators', '\u2028\u2029', '\\u{2028}\\u{2029}'],
    ['controls', '\0\u001B\u007F\u0085\n', '\\u{0}\\u{1B}\\u{7F}\\u{85}\\u{A}'],
    ['format characters: zero width, bidi, soft hyphen, tags', '\u200B\u200D\uFEFF\u202E\u2066\u00AD\u{E0041}', '\\u{200B}\\u{200D}\\u{FEFF}\\u{202E}\\u{2066}\\u{AD}\\u{E0041}'],
    ['variation selectors and the grapheme joiner, even on a letter beyond ASCII', '\u0430\uFE0F\u{E0100}\u034F', '\u0430\\u{FE0F}\\u{E0100}\\u{34F}'],
    ['private use, unassigned and a lone surrogate', '\uE000\u0378\uD800', '\\u{E000}\\u{378}\\u{D800}'],
    ['a backslash, so that no escape can be faked', 'a\\u{200B}', 'a\\u{5C}u{200B}'],
    ['a mark on an ASCII letter', 'pl\u0323ayer', 'pl\\u{323}ayer'],
    ['a mark on punctuation', '.\u0338@', '.\\u{338}@'],
    ['a mark on nothing', '\u0301a', '\\u{301}a'],
    ['a mark on an escaped character', '\u3164\u0301', '\\u{3164}\\u{301}'],
    ['a mark on a letter beyond ASCII stands', '\u0915\u093F', '\u0915\u093F'],
    ['two marks on one letter stand', '\u0E01\u0E34\u0E48', '\u0E01\u0E34\u0E48'],
    ['a third mark is escaped', '\u0430\u0301\u0302\u0303\u0304', '\u0430\u0301\u0302\\u{303}\\u{304}'],
    ['a letter beyond ASCII stands (the domain is what no one else can own)', 'j\u00F6rg\u0440', 'j\u00F6rg\u0440'],
  ])('%s', (_, text, shown) => {
    expect(shownText(text)).toBe(shown)
  })
})

// A local part that mixes scripts, or holds a letter whose compatibility form
// is ASCII (mathematical, circled, full-width), reads as another address:
// every character beyond ASCII is escaped. One script (with digits, punctuation and marks,
// which belong to none) stands, as do the scripts Japanese, Chinese and Korean
// write together.
describe('shownLocalPartUnits', () => {
  it.each([
    ['Latin with a Cyrillic "а"', 'pl\u0430yer', 'pl\\u{430}yer'],
    ['Latin with a Greek alpha', 'pl\u03B1yer', 'pl\\u{3B1}yer'],
    ['Latin with a Cherokee letter', 'player\u13A0', 'player\\u{13A0}'],
    ['Latin beyond ASCII with Cyrillic: both escaped', 'j\u00F6rg\u0440', 'j\\u{F6}rg\\u{440}'],
    ['Cyrillic with Latin', '\u0438\u0432\u0430\u043D.petrov', '\\u{438}\\u{432}\\u{430}\\u{43D}.petrov'],
    ['a mark on a look-alike letter goes with it', 'p\u0430\u0301yer', 'p\\u{430}\\u{301}yer'],
    ['a backslash in a mixed part, so that no escape can be faked', 'pl\u0430yer\\', 'pl\\u{430}yer\\u{5C}'],
    ['Hangul with Hiragana: not written together', '\uD55C\u305F', '\\u{D55C}\\u{305F}'],
    ['Latin with digits and punctuation is one script', 'player.one+2024_x-y', 'player.one+2024_x-y'],
    ['wholly Cyrillic stands', '\u0438\u0432\u0430\u043D.\u043F\u0435\u0442\u0440\u043E\u0432', '\u0438\u0432\u0430\u043D.\u043F\u0435\u0442\u0440\u043E\u0432'],
    ['wholly Greek with accents stands', '\u1F00\u03BB\u03AD\u03BE\u03B1\u03BD\u03B4\u03C1\u03BF\u03C2', '\u1F00\u03BB\u03AD\u03BE\u03B1\u03BD\u03B4\u03C1\u03BF\u03C2'],
    ['a combining mark on a Cyrillic letter is no other script', '\u0430\u0430\u0301', '\u0430\u0430\u0301'],
    ['Latin beyond ASCII alone stands', 'j\u00F6rg', 'j\u00F6rg'],
    ['Han with Hiragana and Latin, as Japanese is written', 'yamada\u5C71\u7530\u305F\u308D\u3046', 'yamada\u5C71\u7530\u305F\u308D\u3046'],
    ['Han with Hangul, as Korean may be written', '\u91D1\uAE40', '\u91D1\uAE40'],
    ['a hidden character in one script is still escaped', '\u0438\u0432\u200B', '\u0438\u0432\\u{200B}'],
    ['a mathematical "p" (of no script) with Latin', '\u{1D5C9}layer', '\\u{1D5C9}layer'],
    ['a script "l" (of no script) with Latin', 'p\u2113ayer', 'p\\u{2113}ayer'],
    ['a circled "p" with Latin', '\u24DFlayer', '\\u{24DF}layer'],
    ['the Latin roman numeral "ⅼ" among Latin letters', 'p\u217Cayer', 'p\\u{217C}ayer'],
    ['wholly mathematical letters', '\u{1D5C9}\u{1D5C5}\u{1D5BA}\u{1D5D2}\u{1D5BE}\u{1D5CB}', '\\u{1D5C9}\\u{1D5C5}\\u{1D5BA}\\u{1D5D2}\\u{1D5BE}\\u{1D5CB}'],
    ['a full-width Latin letter among ASCII ones', 'pl\uFF41yer', 'pl\\u{FF41}yer'],
    ['the Japanese prolonged sound mark (of no script) stands', '\u3059\u305A\u304D\u30FC', '\u3059\u305A\u304D\u30FC'],
  ])('%s', (_, local, shown) => {
    expect(shownLocalPartUnits(local).join('')).toBe(shown)
  })

  // Whatever is escaped, every escape reads back as the character it stands for.
  it.each(['pl\u0430yer', 'j\u00F6rg\u0440\\u{41}', '\u0430\u{1D400}b'])('round-trips %j', (local) => {
    const shown = shownLocalPartUnits(local).join('')
    expect(shown).toMatch(/^[ -~]*$/)
    expect(shown.replace(/\\u\{([0-9A-F]+)\}/g, (_, hex) => String.fromCodePoint(parseInt(hex, 16)))).toBe(local)
  })
})

// RFC 3492's own samples: the label as encoded there.
const RFC_3492_SAMPLES = [
  ['Arabic (Egyptian)', '\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A\u061F', 'egbpdaj6bu4bxfgehfvwxn'],
  ['Chinese (simplified)', '他们为什么不说中文', 'ihqwcrb4cv8a8dqg056pqjye'],
  ['Czech', 'Pročprostěnemluvíčesky', 'Proprostnemluvesky-uyb24dma41a'],
  ['Hebrew', 'למההםפשוטלאמדבריםעברית', '4dbcagdahymbxekheh6e0a7fei0b'],
  ['Russian', 'почемужеонинеговорятпорусски', 'b1abfaaepdrnnbgefbadotcwatmq2g4l'],
  ['Spanish', 'PorquénopuedensimplementehablarenEspañol', 'PorqunopuedensimplementehablarenEspaol-fmd56a'],
  ['Vietnamese', 'TạisaohọkhôngthểchỉnóitiếngViệt', 'TisaohkhngthchnitingVit-kjcr8268qyxafd2f1b9g'],
  ['Japanese with ASCII', '3年B組金八先生', '3B-ww4c5e180e575a65lsy2b'],
  ['Japanese with hyphens', '安室奈美恵-with-SUPER-MONKEYS', '-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n'],
]

const HOSTILE_DOMAINS = [
  'v\u0430rnel.example',
  'varne\u04CF.example',
  'varnel.example\u3164\u3164.attacker.example',
  'varnel.example\u2800.attacker.example',
  `varnel.example${'\u2003'.repeat(40)}.attacker.example`,
  `varnel.example${'\u00A0'.repeat(40)}.attacker.example`,
  'varnel.exa\u0323mple',
  'varnel.example\u0338',
  'varnel\uFF0Eexample',
  'varnel\u3002example',
  `${'\u200B'.repeat(3)}varnel.example`,
  `${'a'.repeat(2000)}.example`,
]

describe('shownDomainUnits', () => {
  it.each(RFC_3492_SAMPLES)('encodes RFC 3492 sample: %s', (_, label, encoded) => {
    expect(shownDomain(`${label}.example`)).toBe(`xn--${encoded}.example`)
  })

  // A second implementation of the same mapping (the system's IDNA library)
  // for labels it leaves as they are: lower case, composed.
  it.each(['b\u00FCcher.example', 'v\u0430rnel.example', 'varne\u04CF.example', '\u03B5\u03BB.example', '\u4E2D\u6587.example'])(
    'agrees with the IDNA library: %s',
    (domain) => {
      expect(shownDomain(domain)).toBe(domainToASCII(domain))
    },
  )

  it.each([
    ['ASCII stands', 'varnel.example', 'varnel.example'],
    ['an empty label stays', 'a..example.', 'a..example.'],
    ['ASCII controls and backslash are escaped', 'a\0b\\c.example', 'a\\u{0}b\\u{5C}c.example'],
    ['a label too long to encode: escapes instead', `${'a'.repeat(2000)}\u{10FFFF}`, `${'a'.repeat(2000)}\\u{10FFFF}`],
  ])('%s', (_, domain, shown) => {
    expect(shownDomain(domain)).toBe(shown)
  })

  // Name resolution reads the ideographic and full-width dots as ".": shown as
  // they are, they would pass for one.
  it.each(['varnel\uFF0Eexample', 'varnel\u3002example', 'varnel\uFF61example'])('takes only "." to part labels: %s', (domain) => {
    expect(shownDomain(domain)).toMatch(/^xn--varnelexample-[a-z0-9]+$/)
  })

  it('escapes a control that punycode keeps as it is', () => {
    expect(shownDomain('\u0430\u001B.example')).toMatch(/^xn--\\u\{1B\}-[a-z0-9]+\.example$/)
  })

  it('shows every hostile domain in printable ASCII, and decodes back to it', () => {
    for (const domain of HOSTILE_DOMAINS) {
      const shown = shownDomain(domain)
      expect(shown, domain).toMatch(/^[ -~]*$/)
      const decoded = shown
        .split('.')
        .map((label) => (label.startsWith('xn--') && !domain.split('.').includes(label) ? decode(label.slice(4)) : label))
        .join('.')
      expect(decoded).toBe(domain)
    }
  })
})
