'use strict';
// The one way everything here waits for what another process or thread
// brings about: poll `check` until it gives a truthy value, with a deadline.
// Waits that have an event to wait on use the event instead.
const { setTimeout: sleep } = require('node:timers/promises');

// Resolves with the first truthy value of `check` (which may be async and may
// throw to give up early). After `timeout` ms it rejects with `timedOut()`,
// or an error naming `what`.
async function until(check, { timeout, interval = 50, what = 'a condition', timedOut } = {}) {
  if (!(timeout > 0)) {
    throw new TypeError(`until: the timeout must be a positive number of ms, not ${timeout}`);
  }
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) {
      return value;
    }
    if (Date.now() > deadline) {
      throw timedOut ? timedOut() : new Error(`timed out after ${timeout} ms waiting for ${what}`);
    }
    await sleep(interval);
  }
}

module.exports = { until };
