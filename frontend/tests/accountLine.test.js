import { describe, expect, it } from 'vitest'
import { accountDetail, accountLine } from '../src/accountLine.js'

const user = (email, user_id = 'user_1') => ({ email, user_id, authenticated: true })
const SPOOF = 'victim@varnel.example.account-4471-billing-support-desk.attacker.example'

describe('accountLine', () => {
  it.each([
    ['an ordinary address, whole', user('ada@example.com'), 'Signed in as ada@example.com', 'Signed in as ada@example.com'],
    ['a look-alike domain, never cut', user(SPOOF), `Signed in as ${SPOOF}`, `Signed in as ${SPOOF}`],
    [
      'a long local part, shortened; the domain whole',
      user('varnel.example.support.desk.billing@attacker.example'),
      'Signed in as varnel.examp…@attacker.example',
      'Signed in as varnel.example.support.desk.billing@attacker.example',
    ],
    ['a local part of 16 characters, whole', user('abcdefghijklmnop@x.example'), 'Signed in as abcdefghijklmnop@x.example', 'Signed in as abcdefghijklmnop@x.example'],
    ['shortened by characters, not bytes', user(`${'é'.repeat(20)}@x.example`), `Signed in as ${'é'.repeat(12)}…@x.example`, `Signed in as ${'é'.repeat(20)}@x.example`],
    [
      'the domain follows the last "@"',
      user('victim@varnel.example@attacker.example'),
      'Signed in as victim@varne…@attacker.example',
      'Signed in as victim@varnel.example@attacker.example',
    ],
    [
      'text that turns around or hides, shown as escapes',
      user('a\u202Emoc@varnel.example\u200B'),
      'Signed in as a\\u{202E}moc@varnel.example\\u{200B}',
      'Signed in as a\\u{202E}moc@varnel.example\\u{200B}',
    ],
    [
      'an empty e-mail claim: the user id',
      user('', 'user_2abc'),
      'Signed in as account user_2abc (no e-mail address)',
      'Signed in as account user_2abc, which has no e-mail address',
    ],
    [
      'no e-mail claim ("unknown"): the user id',
      user('unknown', 'user_2abc'),
      'Signed in as account user_2abc (no e-mail address)',
      'Signed in as account user_2abc, which has no e-mail address',
    ],
    [
      'an address without a domain is no address',
      user('victim@', 'user_2abc'),
      'Signed in as account user_2abc (no e-mail address)',
      'Signed in as account user_2abc, which has no e-mail address',
    ],
    [
      'a long user id, shortened',
      user('', `user_${'x'.repeat(40)}`),
      `Signed in as account user_${'x'.repeat(23)}… (no e-mail address)`,
      `Signed in as account user_${'x'.repeat(40)}, which has no e-mail address`,
    ],
    ['neither address nor id', user('', ''), 'Signed in to an account without an e-mail address or user id', ''],
  ])('%s', (_, info, text, title) => {
    expect(accountLine(info)).toEqual({ text, title })
  })

  it('names nobody when no user is confirmed', () => {
    expect(accountLine(null)).toBeNull()
  })
})

describe('accountDetail', () => {
  it.each([
    ['an address, whole', user(SPOOF), SPOOF],
    ['text that turns around, as escapes', user('a\u202Emoc@varnel.example'), 'a\\u{202E}moc@varnel.example'],
    ['an empty e-mail claim: the user id', user('', 'user_2abc'), 'Account user_2abc, which has no e-mail address'],
    ['no e-mail claim ("unknown"): the user id', user('unknown', 'user_2abc'), 'Account user_2abc, which has no e-mail address'],
    ['neither address nor id', user('', ''), 'An account without an e-mail address or user id'],
    ['a placeholder, as it stands', { email: 'PROCESSING...', user_id: '', authenticated: false }, 'PROCESSING...'],
    ['a failure placeholder, as it stands', { email: 'ERROR: bad token', user_id: '', authenticated: false }, 'ERROR: bad token'],
    ['nobody', null, ''],
  ])('%s', (_, info, line) => {
    expect(accountDetail(info)).toBe(line)
  })
})
