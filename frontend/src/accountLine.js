// The navigation bar's line that names the signed-in account. Whoever holds a
// web page can send the browser to the local sign-in callback with a token of
// an account of their own, so the line must let the user see whose account the
// window is in: the domain of the address is never cut (it is what a look-alike
// address hides behind), only a long local part is shortened, and the whole
// address shows on hover. Characters that do not print, or that turn text
// around (such as U+202E), are shown as escapes, so that what is shown is what
// the address holds.

const LOCAL_PART_SHOWN = 16
const LOCAL_PART_KEPT = 12
const ID_SHOWN = 32
const ID_KEPT = 28

const visible = (text) =>
  text.replace(/[\p{Cc}\p{Cf}\p{Zl}\p{Zp}]/gu, (c) => `\\u{${c.codePointAt(0).toString(16).toUpperCase()}}`)

// At most `shown` characters: else the first `kept` and "…".
function shortened(text, shown, kept) {
  const characters = Array.from(text)
  return characters.length <= shown ? text : `${characters.slice(0, kept).join('')}…`
}

// The address of a user, or null when the e-mail claim holds none (empty, or
// "unknown" when the native side found no claim).
function addressOf(user) {
  const email = String(user.email ?? '')
  const at = email.lastIndexOf('@')
  return at > 0 && at < email.length - 1 ? { email, local: email.slice(0, at), domain: email.slice(at + 1) } : null
}

// The line for a confirmed user (a `UserInfo`), or null for nobody: `text` to
// show and `title` for the hover. An account without an address is named by
// its user id, and the line says it has no address.
export function accountLine(user) {
  if (!user) return null
  const address = addressOf(user)
  if (address) {
    return {
      text: `Signed in as ${visible(shortened(address.local, LOCAL_PART_SHOWN, LOCAL_PART_KEPT))}@${visible(address.domain)}`,
      title: `Signed in as ${visible(address.email)}`,
    }
  }
  const id = String(user.user_id ?? '')
  if (!id) return { text: 'Signed in to an account without an e-mail address or user id', title: '' }
  return {
    text: `Signed in as account ${visible(shortened(id, ID_SHOWN, ID_KEPT))} (no e-mail address)`,
    title: `Signed in as account ${visible(id)}, which has no e-mail address`,
  }
}

// The account screen's line under its heading: the whole address, or, for a
// confirmed account without one, its user id; a placeholder's line (such as
// "PROCESSING...") as it stands.
export function accountDetail(user) {
  if (!user) return ''
  if (!user.authenticated || addressOf(user)) return visible(String(user.email ?? ''))
  const id = String(user.user_id ?? '')
  return id ? `Account ${visible(id)}, which has no e-mail address` : 'An account without an e-mail address or user id'
}
