// Counters, usage events and reports go beside the user's work, never in its
// way: a solve, a hand or a sign-in neither waits for them nor stops when
// they fail. `aside(failureText, send)` calls `send()` at once, so that its
// command leaves before the work's next one, and answers a promise that
// settles with it but never rejects: a failure, thrown or rejected, is
// logged with `failureText` and goes no further. Work does not await it.
export function aside(failureText, send) {
  const logged = (error) => console.error(failureText, error)
  try {
    return Promise.resolve(send()).then(() => undefined, logged)
  } catch (error) {
    logged(error)
    return Promise.resolve()
  }
}
