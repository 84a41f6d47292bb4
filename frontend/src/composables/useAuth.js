// A component's view of the signed-in user, and the sign-in that the
// navigation bar and the account screen start. Every caller gets its own
// instance with its own state; the instances of one page share its sign-in
// (see `signInsOf`), so that a token is handed in once and reaches every
// instance. No part of a token is ever logged; its length at most.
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

// What the instances of one page (one app store) share: the instances, the
// pollings of the sign-ins under way, whether the page's own start-up steps
// (listeners, command-line links, the server check) have run, why sign-in
// cannot complete, the last notice for the user, and how many sign-outs were
// sent (a hand-in answered after a later sign-out must not sign the user in). A token is accepted
// only while a sign-in started here is pending: a link or a callback that
// nobody here asked for could sign the user into someone else's account.
const signIns = new WeakMap()
function signInsOf(app) {
  if (!signIns.has(app)) {
    signIns.set(app, {
      instances: new Set(),
      pollings: new Set(),
      started: null,
      serverError: ref(null),
      notice: ref(null),
      signOuts: 0,
    })
  }
  return signIns.get(app)
}

export function createAuth(app = useAppStore()) {
  const shared = signInsOf(app)
  const isAuthenticated = ref(false)
  const userInfo = ref(null)

  const takeUser = (info) => {
    userInfo.value = info
    app.userEmail = info?.email ?? ''
  }
  const instance = {
    placeholder: (email) => (userInfo.value = placeholder(email)),
    signedIn: (info) => {
      isAuthenticated.value = true
      takeUser(info)
    },
  }
  // The user (a `UserInfo`) this instance is signed in as, else null; the
  // navigation bar keeps the account in sight, since the local callback cannot
  // tell a genuine sign-in from a web page that sends the browser there with a
  // token of its own account: the user is the one to notice.
  const signedInAs = computed(() => (isAuthenticated.value && userInfo.value?.authenticated ? userInfo.value : null))
  shared.instances.add(instance)
  const everyInstance = (apply) => shared.instances.forEach(apply)

  async function checkAuthStatus() {
    try {
      const status = await checkAuthStatusCommand()
      isAuthenticated.value = status.authenticated
      if (status.authenticated) takeUser(await getUserInfo())
    } catch (error) {
      console.error('Failed to check auth status:', error)
      isAuthenticated.value = false
      userInfo.value = null
    }
  }

  // One hand-in for the whole page; every instance shows its progress.
  async function handleAuthCallback(token) {
    console.log('[useAuth] handleAuthCallback called with token:', token.length)
    everyInstance((each) => each.placeholder('PROCESSING...'))
    try {
      const payload = await getRawJwtPayload(token)
      console.log('[useAuth] Raw JWT payload:', String(payload).length)
    } catch (error) {
      console.error('[useAuth] Failed to get raw payload:', error)
    }
    console.log('[useAuth] Invoking handle_auth_callback command...')
    const signOutsBefore = shared.signOuts
    try {
      const info = await handleAuthCallbackCommand(token)
      // The native side ran the sign-out after this hand-in: it stands.
      if (shared.signOuts !== signOutsBefore) {
        console.log('[useAuth] Hand-in answered after a sign-out: the user stays signed out')
        return
      }
      console.log('[useAuth] ✅ Command succeeded, user info:', info)
      everyInstance((each) => each.signedIn(info))
      console.log('[useAuth] ✅ State updated - isAuthenticated:', isAuthenticated.value)
      console.log('[useAuth] ✅ State updated - userInfo:', userInfo.value)
    } catch (error) {
      console.error('[useAuth] ❌ Failed to handle auth callback:', error)
      everyInstance((each) => each.placeholder(`ERROR: ${error}`))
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
        shared.notice.value = UNASKED_LINK_NOTICE
      }
    } catch (error) {
      console.error('[useAuth] Failed to check CLI:', error)
    }
  }

  // Answers whether the sign-in page opened. It does not while the local
  // sign-in server is not ours: whoever holds its port would get the token.
  async function signIn() {
    await checkAuthServer()
    if (shared.serverError.value) {
      console.error('[useAuth] ❌ Sign-in not opened:', shared.serverError.value)
      return false
    }
    try {
      await openClerkSignin()
    } catch (error) {
      console.error('Failed to open sign-in:', error)
      shared.notice.value = `The sign-in page could not be opened: ${error}`
      return false
    }
    shared.notice.value = null
    // Each sign-in polls on its own until the time limit or the first token,
    // which completes every sign-in of the page.
    const polling = {
      stop: () => {
        shared.pollings.delete(polling)
        clearInterval(poll)
        clearTimeout(limit)
      },
    }
    shared.pollings.add(polling)
    const poll = setInterval(async () => {
      try {
        const token = await pollAuthToken()
        // a reply that was on its way when polling stopped is dropped
        if (!token || !shared.pollings.has(polling)) return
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

  const stopEveryPolling = () => [...shared.pollings].forEach((polling) => polling.stop())

  function onAuthCallback(token) {
    console.log('[useAuth] ✅ Received auth-callback event:', token.length)
    if (shared.pollings.size === 0) {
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
      shared.serverError.value = await getAuthServerError()
    } catch (error) {
      console.error('[useAuth] Failed to check the sign-in server:', error)
    }
  }

  // The page's own start-up, run by its first instance only.
  async function startPage() {
    await checkCliArgs()
    await checkAuthServer()
    console.log('[useAuth] Setting up auth-callback listener...')
    listen('auth-callback', ({ payload }) => onAuthCallback(payload))
    console.log('[useAuth] Setting up auth-error listener...')
    listen('auth-error', ({ payload }) => {
      console.error('[useAuth] ❌ Auth error:', payload)
      shared.notice.value = payload
    })
    console.log('[useAuth] All listeners set up successfully')
  }

  async function signOut() {
    shared.signOuts += 1
    isAuthenticated.value = false
    userInfo.value = null
    try {
      await signOutCommand()
    } catch (error) {
      console.error('Failed to sign out:', error)
    }
  }

  async function start() {
    console.log('[useAuth] 🚀 Component mounted, setting up listeners...')
    await checkAuthStatus()
    shared.started ??= startPage()
    await shared.started
  }

  console.log('[useAuth] 🚀 Composable initialized')
  return {
    isAuthenticated,
    userInfo,
    signedInAs,
    serverError: shared.serverError,
    notice: shared.notice,
    signIn,
    signOut,
    checkAuthStatus,
    checkCliArgs,
    handleAuthCallback,
    start,
  }
}

// For a component: the instance starts when the component mounts.
export function useAuth() {
  const auth = createAuth()
  onMounted(auth.start)
  return auth
}
