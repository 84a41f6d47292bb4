// The lines that name the signed-in account: the navigation bar's and the
// account screen's. Whoever holds a web page can send the browser to the local
// sign-in callback with a token of an account of their own, so the line must
// let the user see whose account the window is in. The address is shown as
// `shownText` makes it (escapes, punycode), and it keeps to one line however
// long it is: the end of the domain, what a look-alike address hides behind,
// always shows; when the line is too narrow, its middle gives way to "…"; the
// whole address shows on hover.
//
// A line is {label, head, tail, title}: `label` in the page's font, then the
// address in two parts, `head` (cut at its end when it does not fit) and
// `tail` (the end of the domain, never cut while the line can hold it).
import { shownDomainUnits, shownLocalPartUnits, shownText, shownUnits } from './shownText.js'

// The tail holds the last labels of the domain that fit into this many units,
// or the last units of a longer last label.
const TAIL_UNITS = 24
const ID_SHOWN = 32
const ID_KEPT = 28

// At most `shown` units: else the first `kept` and "…".
function shortened(units, shown, kept) {
  return units.length <= shown ? units.join('') : `${units.slice(0, kept).join('')}…`
}

// The address of a user, or null when the e-mail claim holds none (empty, or
// "unknown" when the native side found no claim).
function addressOf(user) {
  const email = String(user.email ?? '')
  const at = email.lastIndexOf('@')
  return at > 0 && at < email.length - 1 ? { local: email.slice(0, at), domain: email.slice(at + 1) } : null
}

// The shown address split into the part that may be cut and the end of its
// domain.
function addressParts({ local, domain }) {
  const localUnits = shownLocalPartUnits(local)
  const domainUnits = shownDomainUnits(domain)
  if (domainUnits.length < TAIL_UNITS) {
    return { head: localUnits.join(''), tail: `@${domainUnits.join('')}` }
  }
  let start = domainUnits.length - TAIL_UNITS
  const dot = domainUnits.indexOf('.', start)
  if (dot >= 0 && dot < domainUnits.length - 1) start = dot
  return {
    head: `${localUnits.join('')}@${domainUnits.slice(0, start).join('')}`,
    tail: domainUnits.slice(start).join(''),
  }
}

const textLine = (text, title = text) => ({ label: text, head: '', tail: '', title })

// The navigation bar's line for a confirmed user (a `UserInfo`), or null for
// nobody. An account without an address is named by its user id, and the line
// says it has no address.
export function accountLine(user) {
  if (!user) return null
  const address = addressOf(user)
  if (address) {
    const { head, tail } = addressParts(address)
    return { label: 'Signed in as ', head, tail, title: `Signed in as ${head}${tail}` }
  }
  const id = shownUnits(String(user.user_id ?? ''))
  if (!id.length) return textLine('Signed in to an account without an e-mail address or user id', '')
  return textLine(
    `Signed in as account ${shortened(id, ID_SHOWN, ID_KEPT)} (no e-mail address)`,
    `Signed in as account ${id.join('')}, which has no e-mail address`,
  )
}

// The account screen's line under its heading: the address, or, for a
// confirmed account without one, its user id; a placeholder's line (such as
// "PROCESSING...") as it stands; nothing for nobody.
export function accountDetail(user) {
  if (!user) return textLine('')
  if (!user.authenticated) return textLine(shownText(user.email ?? ''))
  const address = addressOf(user)
  if (address) {
    const { head, tail } = addressParts(address)
    return { label: '', head, tail, title: head + tail }
  }
  const id = shownText(user.user_id ?? '')
  return textLine(id ? `Account ${id}, which has no e-mail address` : 'An account without an e-mail address or user id')
}
