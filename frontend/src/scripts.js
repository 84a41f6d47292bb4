// Which writing systems a text mixes, by the Unicode Script property of its
// characters. A letter of one script set among letters of another reads as a
// letter it is not (a Cyrillic "а" among Latin ones), so a text that mixes
// them cannot be shown as it stands. Characters of every script (digits,
// punctuation, the "@") and combining marks, which take the script of their
// base, belong to no script here.

// Every script of Unicode 16 but Common and Inherited. A name this page's
// JavaScript engine does not know (its Unicode may be older) is left out: its
// letters then count as one script of their own.
const SCRIPT_NAMES = `Adlam Ahom Anatolian_Hieroglyphs Arabic Armenian Avestan Balinese Bamum
  Bassa_Vah Batak Bengali Bhaiksuki Bopomofo Brahmi Braille Buginese Buhid Canadian_Aboriginal Carian
  Caucasian_Albanian Chakma Cham Cherokee Chorasmian Coptic Cuneiform Cypriot Cypro_Minoan Cyrillic
  Deseret Devanagari Dives_Akuru Dogra Duployan Egyptian_Hieroglyphs Elbasan Elymaic Ethiopic Garay
  Georgian Glagolitic Gothic Grantha Greek Gujarati Gunjala_Gondi Gurmukhi Gurung_Khema Han Hangul
  Hanifi_Rohingya Hanunoo Hatran Hebrew Hiragana Imperial_Aramaic Inscriptional_Pahlavi
  Inscriptional_Parthian Javanese Kaithi Kannada Katakana Kawi Kayah_Li Kharoshthi Khitan_Small_Script
  Khmer Khojki Khudawadi Kirat_Rai Lao Latin Lepcha Limbu Linear_A Linear_B Lisu Lycian Lydian Mahajani
  Makasar Malayalam Mandaic Manichaean Marchen Masaram_Gondi Medefaidrin Meetei_Mayek Mende_Kikakui
  Meroitic_Cursive Meroitic_Hieroglyphs Miao Modi Mongolian Mro Multani Myanmar Nabataean Nag_Mundari
  Nandinagari New_Tai_Lue Newa Nko Nushu Nyiakeng_Puachue_Hmong Ogham Ol_Chiki Ol_Onal Old_Hungarian
  Old_Italic Old_North_Arabian Old_Permic Old_Persian Old_Sogdian Old_South_Arabian Old_Turkic
  Old_Uyghur Oriya Osage Osmanya Pahawh_Hmong Palmyrene Pau_Cin_Hau Phags_Pa Phoenician
  Psalter_Pahlavi Rejang Runic Samaritan Saurashtra Sharada Shavian Siddham SignWriting Sinhala Sogdian
  Sora_Sompeng Soyombo Sundanese Sunuwar Syloti_Nagri Syriac Tagalog Tagbanwa Tai_Le Tai_Tham Tai_Viet
  Takri Tamil Tangsa Tangut Telugu Thaana Thai Tibetan Tifinagh Tirhuta Todhri Toto Tulu_Tigalari
  Ugaritic Vai Vithkuqi Wancho Warang_Citi Yezidi Yi Zanabazar_Square`.split(/\s+/)

function knownScript(name) {
  try {
    return { name, pattern: new RegExp(`^\\p{Script=${name}}$`, 'u') }
  } catch {
    return null
  }
}

export const SCRIPTS = SCRIPT_NAMES.map(knownScript).filter(Boolean)

const NO_SCRIPT = /^[\p{Script=Common}\p{Script=Inherited}]$/u
const OTHER = 'Other'

// The script of one character, null for a character of every script.
export function scriptOf(character) {
  if (NO_SCRIPT.test(character)) return null
  return SCRIPTS.find(({ pattern }) => pattern.test(character))?.name ?? OTHER
}

// Japanese, Chinese and Korean are written in Han together with their own
// scripts, and often with Latin: these sets are one way of writing, not a mix
// (the "highly restrictive" sets of Unicode's security mechanisms).
const WRITTEN_TOGETHER = [
  ['Latin', 'Han', 'Hiragana', 'Katakana'],
  ['Latin', 'Han', 'Bopomofo'],
  ['Latin', 'Han', 'Hangul'],
].map((names) => new Set(names))

// Whether `text` holds letters of scripts that are not written together.
export function mixesScripts(text) {
  const scripts = new Set()
  for (const character of String(text)) {
    const script = scriptOf(character)
    if (script) scripts.add(script)
  }
  if (scripts.size < 2) return false
  return !WRITTEN_TOGETHER.some((set) => [...scripts].every((script) => set.has(script)))
}
