'use strict';
// The one check, for every JavaScript suite, that something does not happen:
// it can only be watched for a while, so the window is stated, and a pass
// means "not within the window", never "never". Waits for what does happen
// go on the event itself, with a deadline (`until` in tests/e2e/support.js).
const { setTimeout: sleep } = require('node:timers/promises');

// Ample for the thing to show on an idle machine.
const QUIET_WINDOW_MS = 200;

// Resolves when `check` held at every look for the whole window; otherwise
// rejects saying what stopped holding.
async function holdsFor(check, { window = QUIET_WINDOW_MS, interval = 10, what = 'the condition' } = {}) {
  const end = Date.now() + window;
  for (;;) {
    if (!(await check())) {
      throw new Error(`did not hold for ${window} ms: ${what}`);
    }
    if (Date.now() >= end) {
      return;
    }
    await sleep(Math.min(interval, Math.max(0, end - Date.now())));
  }
}

module.exports = { holdsFor, QUIET_WINDOW_MS };
