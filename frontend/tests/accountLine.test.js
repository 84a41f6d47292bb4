import { describe, expect, it } from 'vitest'
import { accountDetail, accountLine } from '../src/accountLine.js'

const user = (email, user_id = 'user_1') => ({ email, user_id, authenticated: true })
const SPOOF = 'victim@varnel.example.account-4471-billing-support-desk.attacker.example'
const address = (head, tail) => ({ label: 'Signed in as ', head, tail, title: `Signed in as ${head}${tail}` })
const text = (label, title = label) => ({ label, head: '', tail: '', title })

describe('accountLine', () => {
  it.each([
    ['an ordinary address: the domain is its end', user('ada@example.com'), address('ada', '@example.com')],
    [
      'a long domain: its last labels are its end',
      user(SPOOF),
      address('victim@varnel.example.account-4471-billing-support-desk', '.attacker.example'),
    ],
    [
      'a long last label: its last characters',
      user(`ada@${'x'.repeat(30)}`),
      address(`ada@${'x'.repeat(6)}`, 'x'.repeat(24)),
    ],
    [
      'the domain follows the last "@"',
      user('victim@varnel.example@attacker.example'),
      address('victim@varnel.example', '@attacker.example'),
    ],
    [
      'a look-alike letter in the domain, in punycode',
      user('player@v\u0430rnel.example'),
      address('player', '@xn--vrnel-4ve.example'),
    ],
    [
      'a look-alike letter in the local part, escaped',
      user('pl\u0430yer@varnel.example'),
      address('pl\\u{430}yer', '@varnel.example'),
    ],
    [
      'spaces before the attacker\'s domain, in punycode',
      user('player@varnel.example\u2003\u2003.attacker.example'),
      address('player@varnel.xn--example-dy6ca', '.attacker.example'),
    ],
    [
      'text that turns around or hides, as escapes',
      user('a\u202Emoc\u200B@varnel.example'),
      address('a\\u{202E}moc\\u{200B}', '@varnel.example'),
    ],
    ['an empty e-mail claim: the user id', user('', 'user_2abc'), text('Signed in as account user_2abc (no e-mail address)', 'Signed in as account user_2abc, which has no e-mail address')],
    ['no e-mail claim ("unknown"): the user id', user('unknown', 'user_2abc'), text('Signed in as account user_2abc (no e-mail address)', 'Signed in as account user_2abc, which has no e-mail address')],
    ['an address without a domain is no address', user('victim@', 'user_2abc'), text('Signed in as account user_2abc (no e-mail address)', 'Signed in as account user_2abc, which has no e-mail address')],
    [
      'a long user id, shortened',
      user('', `user_${'x'.repeat(40)}`),
      text(`Signed in as account user_${'x'.repeat(23)}… (no e-mail address)`, `Signed in as account user_${'x'.repeat(40)}, which has no e-mail address`),
    ],
    [
      'a user id that hides, as escapes, shortened by units',
      user('', '\u3164'.repeat(40)),
      text(`Signed in as account ${'\\u{3164}'.repeat(28)}… (no e-mail address)`, `Signed in as account ${'\\u{3164}'.repeat(40)}, which has no e-mail address`),
    ],
    ['neither address nor id', user('', ''), text('Signed in to an account without an e-mail address or user id', '')],
  ])('%s', (_, info, line) => {
    expect(accountLine(info)).toEqual(line)
  })

  it('names nobody when no user is confirmed', () => {
    expect(accountLine(null)).toBeNull()
  })

  // Whatever the claim, the tail is short enough for the bar and is the end of
  // the whole address, which the title holds.
  it.each([
    ['a 300-character local part', `${'x'.repeat(300)}@varnel.example`],
    ['a 2,000-character domain', `player@varnel.example.${'a'.repeat(2000)}.attacker.example`],
    ['2,000 blank letters', `player@varnel.example${'\u3164'.repeat(2000)}.attacker.example`],
    ['2,000 escapes in the local part', `${'\u2800'.repeat(2000)}@varnel.example`],
    ['one label too long to encode', `player@${'a'.repeat(2000)}\u{10FFFF}`],
  ])('keeps the end of the domain in the tail: %s', (_, email) => {
    const line = accountLine(user(email))
    expect(line.title).toBe(`Signed in as ${line.head}${line.tail}`)
    expect(line.tail.length).toBeLessThanOrEqual(24 * '\\u{10FFFF}'.length)
    expect(line.tail.replace(/\\u\{[0-9A-F]+\}/g, '.').length).toBeLessThanOrEqual(24)
    expect(line.tail).toMatch(/(attacker\.example|varnel\.example|\\u\{10FFFF\})$/)
  })
})

describe('accountDetail', () => {
  it.each([
    ['an address, split as on the bar', user(SPOOF), { label: '', head: 'victim@varnel.example.account-4471-billing-support-desk', tail: '.attacker.example', title: SPOOF }],
    ['a look-alike domain, in punycode', user('player@varne\u04CF.example'), { label: '', head: 'player', tail: '@xn--varne-iof.example', title: 'player@xn--varne-iof.example' }],
    ['an empty e-mail claim: the user id', user('', 'user_2abc'), text('Account user_2abc, which has no e-mail address')],
    ['no e-mail claim ("unknown"): the user id', user('unknown', 'user_2abc'), text('Account user_2abc, which has no e-mail address')],
    ['neither address nor id', user('', ''), text('An account without an e-mail address or user id')],
    ['a placeholder, as it stands', { email: 'PROCESSING...', user_id: '', authenticated: false }, text('PROCESSING...')],
    ['a failure placeholder, hidden characters escaped', { email: 'ERROR: bad\u2028token', user_id: '', authenticated: false }, text('ERROR: bad\\u{2028}token')],
    ['nobody', null, text('')],
  ])('%s', (_, info, line) => {
    expect(accountDetail(info)).toEqual(line)
  })
})
