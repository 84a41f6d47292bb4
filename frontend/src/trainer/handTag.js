// Which hand the trainer's table is playing. A hand's course awaits commands
// and pauses; Stop, Restart or a new Start in between hand the table to
// another hand, and what the old course would still do (send an action,
// show Next, record the hand) would land on a table it no longer owns. So
// every await of a course goes through `settle`, which ends the course there.
export class HandAbandoned extends Error {
  constructor() {
    super('the hand is no longer on the table')
  }
}

export function createHandTag() {
  let current = 0
  return {
    // Another hand takes the table; the courses of earlier ones end at their next await.
    renew() {
      current += 1
    },
    current: () => current,
    // `promise`'s value while the hand that awaited it is still on the table.
    async settle(promise) {
      const tag = current
      const value = await promise
      if (tag !== current) throw new HandAbandoned()
      return value
    },
  }
}

// Ends an abandoned course quietly; every other error goes on.
export function unlessAbandoned(error) {
  if (!(error instanceof HandAbandoned)) throw error
}
