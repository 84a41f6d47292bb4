// A component's view of the signed-in user, and the sign-in that the
// navigation bar and the account screen start. The views of one page share one
// sign-in state: the page asks the native side once at start-up, and what a
// sign-in, a sign-out or a hand-in changes, every view shows at once. No part
// of a token is ever logged; its length at most.
import { computed, onMounted, ref } from 'vue'
import { listen } from '../bridge.js'
import {
  checkAuthStatus as checkAuthStatusCommand,
  getAuthServerError,
  getCliArgs,
  getRawJwtPayload,
  getUserInfo,
  handleAuthCallback as handleAuthCallbackCommand,
  openClerkSignin,
  pollAuthToken,
  signOut as signOutCommand,
} from '../invokes.js'
import { useAppStore } from '../stores/app.js'

const POLL_INTERVAL_MS = 1000
const POLL_LIMIT_MS = 5 * 60 * 1000

// The native side's "auth-error" message for a sign-in link it refused; a link
// the application was started with is always one (no sign-in can be pending
// before the page exists), so the page tells the user the same.
export const UNASKED_LINK_NOTICE =
  "Varnel ignored a sign-in link it was not waiting for. A sign-in counts only when it is started with Varnel's Sign In button and finished within five minutes. To sign in, click Sign In."

const placeholder = (email) => ({ email, user_id: '', authenticated: false })

// The link an argument carries: the argument when it begins with the scheme,
// in any spelling (schemes are case-insensitive), or what follows "--url=".
export function linkOfArg(arg) {
  const found = /^(--url=)?varnel:\/\//i.exec(arg)
  return found ? arg.slice(found[1]?.length ?? 0) : null
}

// An argument as it may be logged: any link of the scheme in it, in any
// spelling, cut before its first "?", "#" or "=", after which a token may ride.
export const argForLog = (arg) => arg.replace(/(varnel:[^?#=]*)[?#=][\s\S]*$/i, '$1')

// Whether a command-line link is one the native side has already overwritten
// after its host (so that other users cannot read its token) and whose host
// is the sign-in host: a sign-in link, whatever token it held.
export const isHiddenSignInLink = (link) => /^varnel:\/\/authx+$/i.test(link)

// The token of a command-line link: everything after its first "token=" up to
// the next "token=", later query keys included.
export function tokenOfLink(arg) {
  const start = arg.indexOf('token=')
  if (start < 0) return ''
  return arg.slice(start + 'token='.length).split('token=')[0]
}

// Why a sign-out left the stored sign-in behind: the system's own text, after
// the native side's prefixes.
const REMOVAL_REFUSED_PREFIX = /^Failed to clear token: Storage error: Failed to delete token: /
const removalRefusedReason = (error) => String(error).replace(REMOVAL_REFUSED_PREFIX, '')

// A stored sign-in that could not be checked (the identity provider could not
// be reached, say) stays on disk: the next start checks it again.
export const statusCheckFailedNotice = (error) =>
  `Varnel could not check your stored sign-in, so it shows you signed out for now; it checks again at the next start. Reason: ${error}`

// What the user reads after a sign-out whose stored sign-in could not be
// removed: the session is over, the next start is not.
export const signOutRefusedNotice = (reason) =>
  `Signed out for this session only. Varnel could not remove the file that keeps your sign-in (auth_token.dat in its data folder), so the next start signs you in again until that file can be removed. Reason: ${reason}`

// The sign-in state of one page (one app store), shared by all of its views,
// with the page's start-up (the status check, command-line links, the server
// check and the listeners), which runs once whichever view mounts first.
//
// Replies can arrive out of order, so each one that sets the user is checked
// against what was asked after it: a status check is answered only while no
// later check, sign-out or hand-in changed the state (`generation`), and a
// hand-in only while no sign-out followed it (`signOuts`). A token is accepted
// only while a sign-in started here is pending: a link or a callback that
// nobody here asked for could sign the user into someone else's account.
const pageAuths = new WeakMap()
function pageAuthOf(app) {
  if (!pageAuths.has(app)) pageAuths.set(app, createPageAuth(app))
  return pageAuths.get(app)
}

function createPageAuth(app) {
  const isAuthenticated = ref(false)
  // Until the start-up check answers the page does not know: a stored sign-in
  // may wait for the key set, and "Sign In" meanwhile would say signed out.
  const checking = ref(true)
  const userInfo = ref(null)
  const serverError = ref(null)
  // the last notice about a sign-in for the user
  const notice = ref(null)
  // the system's reason when the last sign-out could not remove the stored sign-in
  const signOutRefusedReason = ref(null)
  const pollings = new Set()
  let started = null
  let generation = 0
  let signOuts = 0

  const takeUser = (info) => {
    userInfo.value = info
    app.userEmail = info?.email ?? ''
  }
  // The user (a `UserInfo`) the page is signed in as, else null; the
  // navigation bar keeps the account in sight, since the local callback cannot
  // tell a genuine sign-in from a web page that sends the browser there with a
  // token of its own account: the user is the one to notice.
  const signedInAs = computed(() => (isAuthenticated.value && userInfo.value?.authenticated ? userInfo.value : null))
  const signOutNotice = computed(() => signOutRefusedReason.value && signOutRefusedNotice(signOutRefusedReason.value))

  async function checkAuthStatus() {
    const asked = ++generation
    try {
      const status = await checkAuthStatusCommand()
      if (asked !== generation) return
      isAuthenticated.value = status.authenticated
      if (!status.authenticated) return
      const info = await getUserInfo()
      if (asked === generation) takeUser(info)
    } catch (error) {
      console.error('Failed to check auth status:', error)
      if (asked !== generation) return
      isAuthenticated.value = false
      userInfo.value = null
      notice.value = statusCheckFailedNotice(error)
    } finally {
      checking.value = false
    }
  }

  async function handleAuthCallback(token) {
    console.log('[useAuth] handleAuthCallback called with token:', token.length)
    userInfo.value = placeholder('PROCESSING...')
    try {
      const payload = await getRawJwtPayload(token)
      console.log('[useAuth] Raw JWT payload:', String(payload).length)
    } catch (error) {
      console.error('[useAuth] Failed to get raw payload:', error)
    }
    console.log('[useAuth] Invoking handle_auth_callback command...')
    const signOutsBefore = signOuts
    try {
      const info = await handleAuthCallbackCommand(token)
      // The native side ran the sign-out after this hand-in: it stands.
      if (signOuts !== signOutsBefore) {
        console.log('[useAuth] Hand-in answered after a sign-out: the user stays signed out')
        return
      }
      console.log('[useAuth] ✅ Command succeeded, user info:', info)
      generation += 1
      isAuthenticated.value = true
      takeUser(info)
      signOutRefusedReason.value = null
      console.log('[useAuth] ✅ State updated - isAuthenticated:', isAuthenticated.value)
      console.log('[useAuth] ✅ State updated - userInfo:', userInfo.value)
    } catch (error) {
      console.error('[useAuth] ❌ Failed to handle auth callback:', error)
      userInfo.value = placeholder(`ERROR: ${error}`)
    }
  }

  // A link the application was started with came before any sign-in: it is
  // never handed in, only reported.
  async function checkCliArgs() {
    try {
      const args = await getCliArgs()
      console.log('[useAuth] CLI args:', args.map(argForLog))
      const signInLink = (link) => tokenOfLink(link) || isHiddenSignInLink(link)
      if (args.some((arg) => signInLink(linkOfArg(arg) ?? ''))) {
        console.error('[useAuth] ❌ Ignored a sign-in link from the command line: no sign-in was started here')
        notice.value = UNASKED_LINK_NOTICE
      }
    } catch (error) {
      console.error('[useAuth] Failed to check CLI:', error)
    }
  }

  // Answers whether the sign-in page opened. It does not while the local
  // sign-in server is not ours: whoever holds its port would get the token.
  async function signIn() {
    await checkAuthServer()
    if (serverError.value) {
      console.error('[useAuth] ❌ Sign-in not opened:', serverError.value)
      return false
    }
    try {
      await openClerkSignin()
    } catch (error) {
      console.error('Failed to open sign-in:', error)
      notice.value = `The sign-in page could not be opened: ${error}`
      return false
    }
    notice.value = null
    // Each sign-in polls on its own until the time limit or the first token,
    // which completes every sign-in of the page.
    const polling = {
      stop: () => {
        pollings.delete(polling)
        clearInterval(poll)
        clearTimeout(limit)
      },
    }
    pollings.add(polling)
    const poll = setInterval(async () => {
      try {
        const token = await pollAuthToken()
        // a reply that was on its way when polling stopped is dropped
        if (!token || !pollings.has(polling)) return
        stopEveryPolling()
        console.log('[useAuth] ✅ Got token via polling')
        handleAuthCallback(token)
      } catch (error) {
        console.error('[useAuth] Poll error:', error)
      }
    }, POLL_INTERVAL_MS)
    const limit = setTimeout(polling.stop, POLL_LIMIT_MS)
    return true
  }

  const stopEveryPolling = () => [...pollings].forEach((polling) => polling.stop())

  function onAuthCallback(token) {
    console.log('[useAuth] ✅ Received auth-callback event:', token.length)
    if (pollings.size === 0) {
      console.error('[useAuth] ❌ Ignored auth-callback: no sign-in was started here')
      return
    }
    stopEveryPolling()
    handleAuthCallback(token)
  }

  // Whether the local sign-in server runs: without it a browser sign-in
  // cannot come back, and the sign-in screen says so.
  async function checkAuthServer() {
    try {
      serverError.value = await getAuthServerError()
    } catch (error) {
      console.error('[useAuth] Failed to check the sign-in server:', error)
    }
  }

  // The listeners come first: the status check may wait for the key set until
  // its fetch times out, and an event sent meanwhile would be lost.
  async function startPage() {
    console.log('[useAuth] Setting up auth-callback listener...')
    listen('auth-callback', ({ payload }) => onAuthCallback(payload))
    console.log('[useAuth] Setting up auth-error listener...')
    listen('auth-error', ({ payload }) => {
      console.error('[useAuth] ❌ Auth error:', payload)
      notice.value = payload
    })
    console.log('[useAuth] All listeners set up successfully')
    await checkAuthStatus()
    await checkCliArgs()
    await checkAuthServer()
  }

  // The session ends on the page at once, for every view. When the native side
  // could not remove the stored sign-in, the user is told (the last sign-out
  // decides).
  async function signOut() {
    const asked = ++signOuts
    generation += 1
    checking.value = false
    isAuthenticated.value = false
    userInfo.value = null
    signOutRefusedReason.value = null
    try {
      await signOutCommand()
    } catch (error) {
      console.error('Failed to sign out:', error)
      if (asked === signOuts) signOutRefusedReason.value = removalRefusedReason(error)
    }
  }

  async function start() {
    console.log('[useAuth] 🚀 Component mounted, setting up listeners...')
    started ??= startPage()
    await started
  }

  return {
    isAuthenticated,
    checking,
    userInfo,
    signedInAs,
    serverError,
    notice,
    signOutNotice,
    signIn,
    signOut,
    checkAuthStatus,
    checkCliArgs,
    handleAuthCallback,
    start,
  }
}

// The page's sign-in as a view sees it; `start` runs the page's start-up once.
export function createAuth(app = useAppStore()) {
  console.log('[useAuth] 🚀 Composable initialized')
  return pageAuthOf(app)
}

// For a component: the page's start-up runs when its first view mounts.
export function useAuth() {
  const auth = createAuth()
  onMounted(auth.start)
  return auth
}
