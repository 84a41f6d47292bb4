import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { fake } from './fake-bridge.js'
import { createAuth, signOutRefusedNotice, statusCheckFailedNotice, tokenOfLink, UNASKED_LINK_NOTICE } from '../src/composables/useAuth.js'
import { useAppStore } from '../src/stores/app.js'

vi.mock('../src/bridge.js', async () => (await import('./fake-bridge.js')).bridge)

const TOKEN = 'eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJ1c2VyXzEifQ.c2lnbmF0dXJl'
const USER = { email: 'ada@example.com', user_id: 'user_1', authenticated: true }

let app
beforeEach(() => {
  setActivePinia(createPinia())
  app = useAppStore()
  fake.reset()
  Object.assign(fake.handlers, {
    check_auth_status: () => ({ authenticated: false }),
    get_user_info: () => USER,
    get_cli_args: () => ['/usr/bin/varnel'],
    get_raw_jwt_payload: () => '{"sub":"user_1"}',
    handle_auth_callback: ({ token }) => {
      if (token !== TOKEN) throw 'Invalid token'
      return USER
    },
    open_clerk_signin: () => null,
    poll_auth_token: () => null,
    get_auth_server_error: () => null,
    sign_out: () => null,
  })
  for (const level of ['log', 'error']) vi.spyOn(console, level).mockImplementation(() => {})
})

afterEach(() => {
  vi.useRealTimers()
  // whatever a test did, no console line carried any part of the token
  const lines = [...console.log.mock.calls, ...console.error.mock.calls].map((args) => JSON.stringify(args))
  for (const part of TOKEN.split('.')) expect(lines.join('\n')).not.toContain(part)
})

async function started() {
  const auth = createAuth(app)
  await auth.start()
  return auth
}

const settled = () => new Promise((done) => setTimeout(done, 0))

describe('useAuth at start', () => {
  it('without a stored token: the page asks once, and every view is signed out', async () => {
    const [nav, account] = [await started(), await started()]
    expect([nav.isAuthenticated.value, account.isAuthenticated.value]).toEqual([false, false])
    expect(nav.userInfo.value).toBeNull()
    expect(fake.sent('check_auth_status')).toHaveLength(1)
    expect(fake.sent('get_user_info')).toHaveLength(0)
    expect(app.userEmail).toBe('')
  })

  // The native side once answered a check signed out while another was under
  // way (the fake does so here): the page must not depend on it, and asks once.
  it('with a stored token: two views mounting together ask once and both show the account', async () => {
    const answers = []
    let underWay = 0
    fake.handlers.check_auth_status = async () => {
      underWay += 1
      const authenticated = underWay === 1
      await new Promise((done) => answers.push(done))
      underWay -= 1
      return { authenticated }
    }
    const [nav, account] = [createAuth(app), createAuth(app)]
    const starts = Promise.all([nav.start(), account.start()])
    await settled()
    answers.forEach((answer) => answer())
    await starts
    expect(fake.sent('check_auth_status')).toHaveLength(1)
    expect(fake.sent('get_user_info')).toHaveLength(1)
    expect([nav.signedInAs.value, account.signedInAs.value]).toEqual([USER, USER])
    expect(app.userEmail).toBe('ada@example.com')
  })

  it('a failing status check counts as signed out, and says why', async () => {
    const reason = 'Failed to load token: Validation error: Failed to fetch JWKS: timed out'
    fake.handlers.check_auth_status = () => {
      throw reason
    }
    const auth = await started()
    expect(auth.isAuthenticated.value).toBe(false)
    expect(console.error).toHaveBeenCalledWith('Failed to check auth status:', reason)
    expect(auth.notice.value).toBe(statusCheckFailedNotice(reason))
    expect(fake.listeners.get('auth-callback').size).toBe(1)
  })

  // A stored sign-in may wait for the key set: until the check answers, the
  // page neither claims the user signed out nor signed in.
  it.each([
    { answer: (done) => done({ authenticated: true }), signedIn: true, why: 'a stored sign-in' },
    { answer: (done) => done({ authenticated: false }), signedIn: false, why: 'no stored sign-in' },
    { answer: (_, refuse) => refuse('Failed to load token: x'), signedIn: false, why: 'a check that fails' },
  ])('knows it does not know until the start-up check answers: $why', async ({ answer, signedIn }) => {
    let done, refuse
    fake.handlers.check_auth_status = () => new Promise((resolve, reject) => ([done, refuse] = [resolve, reject]))
    const auth = createAuth(app)
    const starting = auth.start()
    await settled()
    expect([auth.checking.value, auth.isAuthenticated.value]).toEqual([true, false])
    answer(done, refuse)
    await starting
    expect([auth.checking.value, auth.isAuthenticated.value]).toEqual([false, signedIn])
  })

  it.each([
    { arg: `varnel://auth?token=${TOKEN}`, token: TOKEN, why: 'a plain sign-in link' },
    { arg: `varnel://auth?token=${TOKEN}&state=x`, token: `${TOKEN}&state=x`, why: 'later keys stay part of the token' },
    { arg: `varnel://other?a=1&token=${TOKEN}token=again`, token: TOKEN, why: 'any path; up to the next token=' },
    { arg: 'varnel://auth?state=x', token: '', why: 'no token' },
    { arg: 'varnel://auth?token=', token: '', why: 'an empty token' },
  ])('reads the token of a command-line link: $why', ({ arg, token }) => {
    expect(tokenOfLink(arg)).toBe(token)
  })

  // Any web page can make the browser start the application with a link: a
  // token in it would sign the user into the sender's account.
  it.each([
    { args: [`varnel://auth/callback?token=${TOKEN}&state=x`], notice: UNASKED_LINK_NOTICE, why: 'a sign-in link' },
    { args: [`varnel://other?token=${TOKEN}`], notice: UNASKED_LINK_NOTICE, why: 'a token on any path' },
    { args: ['varnel://auth/callback?state=x', 'https://x?token=1'], notice: null, why: 'no token in a link' },
    { args: [`VARNEL://auth/callback?token=${TOKEN}`], notice: UNASKED_LINK_NOTICE, why: 'the scheme in capitals' },
    { args: [`--url=Varnel://auth/callback?token=${TOKEN}`], notice: UNASKED_LINK_NOTICE, why: 'a link after --url=' },
    { args: [`--note=varnel://auth/callback?token=${TOKEN}`], notice: null, why: 'no link of its own' },
    { args: ['varnel://authxxxxxxxxxxxxxxxxxxxxxxxxxxxx'], notice: UNASKED_LINK_NOTICE, why: 'a sign-in link overwritten after its host' },
    { args: ['varnel://auth', 'varnel://otherxxxxxxx'], notice: null, why: 'nothing after the sign-in host' },
  ])('never hands in a command-line link, and reports one with a token: $why', async ({ args, notice }) => {
    fake.handlers.get_cli_args = () => ['/usr/bin/varnel', ...args]
    const [nav, account] = [await started(), await started()]
    await settled()
    expect(fake.sent('handle_auth_callback')).toHaveLength(0)
    expect([account.isAuthenticated.value, account.userInfo.value]).toEqual([false, null])
    expect(account.notice.value).toBe(notice)
    expect(nav.notice.value).toBe(notice)
  })

  // The token may ride after a "?", "#" or "=" of a link in any spelling,
  // wherever in an argument the link starts (the afterEach checks the rest).
  it('logs the command line with every link cut before its first value', async () => {
    fake.handlers.get_cli_args = () => [
      '/usr/bin/varnel',
      `varnel://auth?token=${TOKEN}&state=x`,
      `VARNEL://auth#token=${TOKEN}`,
      `--url=Varnel://auth/token=${TOKEN}`,
      `--note=x varnel:key=${TOKEN}`,
      'https://x?a=1',
    ]
    await started()
    expect(console.log).toHaveBeenCalledWith('[useAuth] CLI args:', [
      '/usr/bin/varnel',
      'varnel://auth',
      'VARNEL://auth',
      '--url=Varnel://auth/token',
      '--note=x varnel:key',
      'https://x?a=1',
    ])
  })
})

describe('useAuth hand-in', () => {
  it('an auth-callback event during a sign-in is handed in once and signs in every instance', async () => {
    vi.useFakeTimers()
    const [nav, account] = [await started(), await started()]
    await nav.signIn()
    fake.emit('auth-callback', TOKEN)
    fake.emit('auth-callback', TOKEN)
    await vi.advanceTimersByTimeAsync(5000)
    expect(fake.sent('handle_auth_callback')).toHaveLength(1)
    expect(nav.isAuthenticated.value && account.isAuthenticated.value).toBe(true)
    expect(account.userInfo.value).toEqual(USER)
    // the event completed the sign-in: polling stopped, the second event was refused
    expect(fake.sent('poll_auth_token')).toHaveLength(0)
    expect(console.error).toHaveBeenCalledWith('[useAuth] ❌ Ignored auth-callback: no sign-in was started here')
  })

  it.each([
    { why: 'before any sign-in', signIn: false, wait: 0 },
    { why: 'after the sign-in timed out', signIn: true, wait: 300_000 },
  ])('an auth-callback event $why is refused', async ({ signIn, wait }) => {
    vi.useFakeTimers()
    const auth = await started()
    if (signIn) await auth.signIn()
    await vi.advanceTimersByTimeAsync(wait)
    fake.emit('auth-callback', TOKEN)
    await vi.advanceTimersByTimeAsync(1000)
    expect(fake.sent('handle_auth_callback')).toHaveLength(0)
    expect([auth.isAuthenticated.value, auth.userInfo.value]).toEqual([false, null])
  })

  it('the sign-in screen learns when sign-in through the browser cannot complete', async () => {
    fake.handlers.get_auth_server_error = () => 'Failed to start auth server: Address already in use'
    const [nav, account] = [await started(), await started()]
    expect(account.serverError.value).toBe('Failed to start auth server: Address already in use')
    expect(nav.serverError.value).toBe(account.serverError.value)
    expect(fake.sent('get_auth_server_error')).toHaveLength(1)
  })

  it('shows the processing placeholder while the hand-in runs, and goes on without a payload', async () => {
    let finish
    fake.handlers.handle_auth_callback = () => new Promise((done) => (finish = done))
    fake.handlers.get_raw_jwt_payload = () => {
      throw 'bad token'
    }
    const auth = await started()
    const handIn = auth.handleAuthCallback(TOKEN)
    await settled()
    expect(auth.userInfo.value).toEqual({ email: 'PROCESSING...', user_id: '', authenticated: false })
    finish(USER)
    await handIn
    expect(auth.userInfo.value).toEqual(USER)
    expect(console.error).toHaveBeenCalledWith('[useAuth] Failed to get raw payload:', 'bad token')
  })

  // Whose account the window is in: only a user the native side confirmed,
  // never a placeholder, nor anyone once signed out.
  it('names the signed-in account at every step, and only a confirmed one', async () => {
    let finish
    fake.handlers.check_auth_status = () => ({ authenticated: true })
    fake.handlers.handle_auth_callback = () => new Promise((done, fail) => (finish = { done, fail }))
    const auth = await started()
    const email = () => auth.signedInAs.value?.email ?? ''
    const seen = [['a stored sign-in', email()]]
    const handIn = auth.handleAuthCallback(TOKEN)
    await settled()
    seen.push(['while a token is handed in', email()])
    finish.done({ ...USER, email: 'grace@example.com' })
    await handIn
    seen.push(['a new sign-in', email()])
    const failing = auth.handleAuthCallback(TOKEN)
    await settled()
    finish.fail('Invalid token')
    await failing
    seen.push(['after a failed hand-in', email()])
    await auth.signOut()
    seen.push(['signed out', email()])
    expect(seen).toEqual([
      ['a stored sign-in', 'ada@example.com'],
      ['while a token is handed in', ''],
      ['a new sign-in', 'grace@example.com'],
      ['after a failed hand-in', ''],
      ['signed out', ''],
    ])
  })

  it('of two overlapping hand-ins, the last to finish decides', async () => {
    const pending = []
    fake.handlers.handle_auth_callback = () => new Promise((done) => pending.push(done))
    const auth = await started()
    const first = auth.handleAuthCallback(TOKEN)
    const second = auth.handleAuthCallback(TOKEN)
    await settled()
    pending[1]({ ...USER, email: 'second@example.com' })
    await second
    pending[0]({ ...USER, email: 'first@example.com' })
    await first
    expect(auth.userInfo.value.email).toBe('first@example.com')
    expect(app.userEmail).toBe('first@example.com')
  })

  it('a sign-out sent while a hand-in is under way is not undone by its answer', async () => {
    let finish
    fake.handlers.handle_auth_callback = () => new Promise((done) => (finish = done))
    const [nav, account] = [await started(), await started()]
    const handIn = account.handleAuthCallback(TOKEN)
    await settled()
    await account.signOut()
    finish(USER)
    await handIn
    expect([nav.signedInAs.value, account.signedInAs.value]).toEqual([null, null])
    expect([nav.isAuthenticated.value, account.isAuthenticated.value]).toEqual([false, false])
    // a later hand-in signs in again
    const again = account.handleAuthCallback(TOKEN)
    await settled()
    finish(USER)
    await again
    expect(account.signedInAs.value).toEqual(USER)
  })

  it('an auth-error event is logged and shown as the notice; the user stays as they were', async () => {
    const auth = await started()
    fake.emit('auth-error', 'Invalid authentication URL')
    expect(console.error).toHaveBeenCalledWith('[useAuth] ❌ Auth error:', 'Invalid authentication URL')
    expect(auth.userInfo.value).toBeNull()
    expect(auth.notice.value).toBe('Invalid authentication URL')
  })

  // The first check waits for the key set (up to its fetch's time-out): a
  // refused link and a token handed in meanwhile still reach the page.
  it('events that come while the start-up check waits are heard', async () => {
    let answer
    fake.handlers.check_auth_status = () => new Promise((done) => (answer = done))
    const auth = createAuth(app)
    const starting = auth.start()
    await settled()
    fake.emit('auth-error', 'Invalid authentication URL')
    expect(auth.notice.value).toBe('Invalid authentication URL')
    expect(await auth.signIn()).toBe(true)
    fake.emit('auth-callback', TOKEN)
    await settled()
    expect(fake.sent('handle_auth_callback')).toHaveLength(1)
    answer({ authenticated: false })
    await starting
    expect(auth.signedInAs.value).toEqual(USER)
  })
})

describe('useAuth sign-in and sign-out', () => {
  it('two sign-ins poll each on their own; the first token ends both', async () => {
    vi.useFakeTimers()
    const [nav, account] = [await started(), await started()]
    await nav.signIn()
    await account.signIn()
    await vi.advanceTimersByTimeAsync(3000)
    expect(fake.sent('poll_auth_token')).toHaveLength(6)
    // the native side hands the token out once
    let waiting = TOKEN
    fake.handlers.poll_auth_token = () => [waiting, (waiting = null)][0]
    await vi.advanceTimersByTimeAsync(1000)
    expect(fake.sent('handle_auth_callback')).toHaveLength(1)
    expect(nav.isAuthenticated.value && account.isAuthenticated.value).toBe(true)
    // the poll that got the token stopped the other one before its turn
    await vi.advanceTimersByTimeAsync(10_000)
    expect(fake.sent('poll_auth_token')).toHaveLength(7)
  })

  it('a sign-in that gets no token polls for five minutes', async () => {
    vi.useFakeTimers()
    const auth = await started()
    await auth.signIn()
    await vi.advanceTimersByTimeAsync(305_000)
    expect(fake.sent('poll_auth_token')).toHaveLength(300)
  })

  it('a failing poll is logged and polling goes on', async () => {
    vi.useFakeTimers()
    fake.handlers.poll_auth_token = () => {
      throw 'server gone'
    }
    const auth = await started()
    await auth.signIn()
    await vi.advanceTimersByTimeAsync(2000)
    expect(fake.sent('poll_auth_token')).toHaveLength(2)
    expect(console.error).toHaveBeenCalledWith('[useAuth] Poll error:', 'server gone')
  })

  // Whoever holds the callback port would get the token the sign-in page sends back.
  it('opens nothing while the local sign-in server is not running, and says why', async () => {
    vi.useFakeTimers()
    const auth = await started()
    fake.handlers.get_auth_server_error = () => 'Failed to start auth server: Address already in use'
    expect(await auth.signIn()).toBe(false)
    await vi.advanceTimersByTimeAsync(5000)
    expect(fake.sent('open_clerk_signin')).toHaveLength(0)
    expect(fake.sent('poll_auth_token')).toHaveLength(0)
    expect(auth.serverError.value).toBe('Failed to start auth server: Address already in use')
  })

  it('no polling when the sign-in page cannot be opened', async () => {
    vi.useFakeTimers()
    fake.handlers.open_clerk_signin = () => {
      throw 'command open_clerk_signin is not implemented yet'
    }
    const auth = await started()
    await auth.signIn()
    await vi.advanceTimersByTimeAsync(5000)
    expect(fake.sent('poll_auth_token')).toHaveLength(0)
    expect(console.error).toHaveBeenCalledWith('Failed to open sign-in:', 'command open_clerk_signin is not implemented yet')
    expect(auth.notice.value).toBe('The sign-in page could not be opened: command open_clerk_signin is not implemented yet')
  })

  it('a sign-out on the account screen signs every view out at once and keeps the e-mail', async () => {
    fake.handlers.check_auth_status = () => ({ authenticated: true })
    const [nav, account] = [await started(), await started()]
    const out = account.signOut()
    expect([nav.isAuthenticated.value, nav.signedInAs.value, account.userInfo.value]).toEqual([false, null, null])
    await out
    expect(nav.isAuthenticated.value).toBe(false)
    expect(app.userEmail).toBe('ada@example.com')
    expect(nav.signOutNotice.value).toBeNull()
  })

  // The session ends; the stored sign-in stays, and the user reads why where
  // they are: on the account screen and on the bar.
  it.each([
    {
      why: 'the stored sign-in could not be removed',
      error: 'Failed to clear token: Storage error: Failed to delete token: Read-only file system (os error 30)',
      reason: 'Read-only file system (os error 30)',
    },
    { why: 'any other refusal, as it stands', error: 'command sign_out failed', reason: 'command sign_out failed' },
  ])('a refused sign-out says so with the reason: $why', async ({ error, reason }) => {
    fake.handlers.check_auth_status = () => ({ authenticated: true })
    fake.handlers.sign_out = () => {
      throw error
    }
    const [nav, account] = [await started(), await started()]
    await account.signOut()
    expect([nav.isAuthenticated.value, account.isAuthenticated.value]).toEqual([false, false])
    expect(account.signOutNotice.value).toBe(signOutRefusedNotice(reason))
    expect(nav.signOutNotice.value).toBe(account.signOutNotice.value)
    expect(account.signOutNotice.value).toMatch(/next start signs you in again until that file can be removed/)
    expect(console.error).toHaveBeenCalledWith('Failed to sign out:', error)
  })

  it('the notice of a refused sign-out goes with the next sign-in or a later sign-out that removes it', async () => {
    vi.useFakeTimers()
    const refusals = []
    fake.handlers.sign_out = () => new Promise((done, fail) => refusals.push({ done, fail }))
    const auth = await started()
    const first = auth.signOut()
    const second = auth.signOut()
    refusals[1].done(null)
    refusals[0].fail('Failed to clear token: Storage error: Failed to delete token: Permission denied')
    await Promise.all([first, second])
    expect(auth.signOutNotice.value, 'the last sign-out decides').toBeNull()
    fake.handlers.sign_out = () => {
      throw 'Failed to clear token: Storage error: Failed to delete token: Permission denied'
    }
    await auth.signOut()
    expect(auth.signOutNotice.value).toBe(signOutRefusedNotice('Permission denied'))
    await auth.signIn()
    fake.emit('auth-callback', TOKEN)
    await vi.advanceTimersByTimeAsync(0)
    expect(auth.signedInAs.value).toEqual(USER)
    expect(auth.signOutNotice.value).toBeNull()
  })
})

// A reply that arrives after the state changed again answers for a state that
// is gone: it is dropped.
describe('useAuth stale replies', () => {
  it.each([
    {
      why: 'a check answered signed in after a sign-out',
      stored: true,
      between: (auth) => auth.signOut(),
      expected: { signedIn: false, email: '' },
    },
    {
      why: 'the user of a check answered after a sign-out',
      stored: true,
      holdUser: true,
      between: (auth) => auth.signOut(),
      expected: { signedIn: false, email: '' },
    },
    {
      why: 'a check answered signed out after a hand-in signed in',
      stored: false,
      between: (auth) => auth.handleAuthCallback(TOKEN),
      expected: { signedIn: true, email: 'ada@example.com' },
    },
    {
      why: 'a check answered after a later check',
      stored: false,
      between: (auth) => {
        fake.handlers.check_auth_status = () => ({ authenticated: true })
        return auth.checkAuthStatus()
      },
      expected: { signedIn: true, email: 'ada@example.com' },
    },
  ])('$why', async ({ stored, holdUser, between, expected }) => {
    let answer
    const held = new Promise((done) => (answer = done))
    fake.handlers.check_auth_status = async () => (holdUser ? { authenticated: stored } : (await held, { authenticated: stored }))
    if (holdUser) fake.handlers.get_user_info = async () => (await held, USER)
    const [nav, account] = [createAuth(app), createAuth(app)]
    const starting = nav.start()
    await settled()
    await between(account)
    answer()
    await starting
    const seen = (auth) => ({ signedIn: auth.isAuthenticated.value, email: auth.userInfo.value?.email ?? '' })
    expect([seen(nav), seen(account)]).toEqual([expected, expected])
  })
})
