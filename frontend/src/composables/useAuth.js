// A component's view of the signed-in user, and the sign-in that the
// navigation bar and the account screen start. Every caller gets its own
// instance: instances share only the app store's `userEmail`, and each one
// hears every sign-in event on its own. No part of a token is ever logged;
// its length at most.
import { onMounted, ref } from 'vue'
import { listen } from '../bridge.js'
import {
  checkAuthStatus as checkAuthStatusCommand,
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
const LINK_SCHEME = 'varnel://'

const placeholder = (email) => ({ email, user_id: '', authenticated: false })

// A link as it may be logged: cut before its query, where the token rides.
const linkForLog = (arg) => (arg.startsWith(LINK_SCHEME) ? arg.split('?')[0] : arg)

// The token of a command-line link: everything after its first "token=" up to
// the next "token=", later query keys included.
export function tokenOfLink(arg) {
  const start = arg.indexOf('token=')
  if (start < 0) return ''
  return arg.slice(start + 'token='.length).split('token=')[0]
}

export function createAuth(app = useAppStore()) {
  const isAuthenticated = ref(false)
  const userInfo = ref(null)

  const takeUser = (info) => {
    userInfo.value = info
    app.userEmail = info?.email ?? ''
  }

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
    try {
      const info = await handleAuthCallbackCommand(token)
      console.log('[useAuth] ✅ Command succeeded, user info:', info)
      isAuthenticated.value = true
      takeUser(info)
      console.log('[useAuth] ✅ State updated - isAuthenticated:', isAuthenticated.value)
      console.log('[useAuth] ✅ State updated - userInfo:', userInfo.value)
    } catch (error) {
      console.error('[useAuth] ❌ Failed to handle auth callback:', error)
      userInfo.value = placeholder(`ERROR: ${error}`)
    }
  }

  async function checkCliArgs() {
    try {
      const args = await getCliArgs()
      console.log('[useAuth] CLI args:', args.map(linkForLog))
      for (const arg of args.filter((a) => a.startsWith(LINK_SCHEME))) {
        const token = tokenOfLink(arg)
        if (token) handleAuthCallback(token)
      }
    } catch (error) {
      console.error('[useAuth] Failed to check CLI:', error)
    }
  }

  async function signIn() {
    try {
      await openClerkSignin()
    } catch (error) {
      console.error('Failed to open sign-in:', error)
      return
    }
    // Each sign-in polls on its own until its first token or the time limit.
    let polling = true
    const stop = () => {
      polling = false
      clearInterval(poll)
      clearTimeout(limit)
    }
    const poll = setInterval(async () => {
      try {
        const token = await pollAuthToken()
        // a reply that was on its way when polling stopped is dropped
        if (!token || !polling) return
        stop()
        console.log('[useAuth] ✅ Got token via polling')
        handleAuthCallback(token)
      } catch (error) {
        console.error('[useAuth] Poll error:', error)
      }
    }, POLL_INTERVAL_MS)
    const limit = setTimeout(stop, POLL_LIMIT_MS)
  }

  async function signOut() {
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
    await checkCliArgs()
    console.log('[useAuth] Setting up auth-callback listener...')
    listen('auth-callback', ({ payload }) => {
      console.log('[useAuth] ✅ Received auth-callback event:', payload.length)
      handleAuthCallback(payload)
    })
    console.log('[useAuth] Setting up auth-error listener...')
    listen('auth-error', ({ payload }) => console.error('[useAuth] ❌ Auth error:', payload))
    console.log('[useAuth] All listeners set up successfully')
  }

  console.log('[useAuth] 🚀 Composable initialized')
  return { isAuthenticated, userInfo, signIn, signOut, checkAuthStatus, checkCliArgs, handleAuthCallback, start }
}

// For a component: the instance starts when the component mounts.
export function useAuth() {
  const auth = createAuth()
  onMounted(auth.start)
  return auth
}
