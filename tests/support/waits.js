'use strict';
// How every JavaScript suite waits: for what does happen, `until` (the
// simulator's own, a poll with a deadline) or the event itself; for what
// does not, `holdsFor`, which can only watch for a while, so the window is
// stated, and a pass means "not within the window", never "never".
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');
const { until } = require(path.join(__dirname, '..', '..', 'lib', 'simulator', 'until.js'));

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

module.exports = { until, holdsFor, QUIET_WINDOW_MS };
