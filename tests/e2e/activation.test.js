'use strict';
// install and uninstall through the simulated system-extension manager: the
// extension program from the application bundle starts, is seen as the
// camera, and is gone again after uninstall.
const { test, after } = require('node:test');
const fs = require('node:fs');
const {
  assert, bridge, makeApplicationBundle, useRuntime, publishedProcesses, killEverything, until, EXTENSION,
  TIMEOUT, systemExtensions,
} = require('./support');

after(killEverything);

// Every word is one of `order`, and none comes before one it followed.
function inOrder(words, order) {
  const places = words.map((word) => order.indexOf(word));
  assert.ok(places.every((place, i) => place >= 0 && (i === 0 || place > places[i - 1])), words.join(', '));
}

// Follows getStatus until `done`, collecting the words it reports.
async function follow(done, what) {
  const words = [];
  let last;
  try {
    const status = await until(async () => {
      last = await bridge.getStatus();
      if (words.at(-1) !== last.cameraStatus) {
        words.push(last.cameraStatus);
      }
      return done(last) && last;
    }, { what, interval: 20 });
    return { words, status };
  } catch (error) {
    // What it saw on the way, for a failure that happens only elsewhere.
    error.message += `; words: ${words.join(', ')}; last: ${JSON.stringify(last)}`;
    throw error;
  }
}

test('install starts the extension from the bundle; uninstall removes it', { timeout: 4 * TIMEOUT }, async () => {
  const runtime = useRuntime();
  makeApplicationBundle(runtime, { program: EXTENSION });
  const before = await bridge.getStatus();
  assert.equal(before.toolAvailable, true);
  assert.equal(before.installed, false);
  assert.deepEqual(publishedProcesses(), []);

  assert.deepEqual(bridge.install(), { ok: true });
  const installed = await follow((s) => s.cameraStatus === 'active', 'the camera to become active');
  // The request is submitted on the main queue, so the first look may still
  // see the word from before; after that the words only move forward.
  inOrder(installed.words, ['unknown', 'activation-requested', 'activation-completed', 'active']);
  assert.equal(installed.status.installed, true);
  assert.equal(installed.status.reason, undefined);
  // The camera may be seen before the request reports back; until it has, the
  // bridge keeps it pending and would let an uninstall do nothing.
  await until(() => systemExtensions.submittedRequests().every((request) => request.finished),
    { what: 'the activation request to finish' });
  const [pid, ...others] = publishedProcesses();
  assert.deepEqual(others, []);
  assert.equal(fs.realpathSync(`/proc/${pid}/exe`), fs.realpathSync(EXTENSION));

  // An install at the next launch, with the same version installed: the
  // delegate cancels the replacement, the system fails the request "request
  // canceled", and the installed extension serves on with no error.
  const requests = systemExtensions.submittedRequests().length;
  assert.deepEqual(bridge.install(), { ok: true });
  await until(() => systemExtensions.submittedRequests().length === requests + 1 &&
    systemExtensions.submittedRequests()[requests].finished, { what: 'the second activation request to finish' });
  assert.deepEqual(systemExtensions.submittedRequests()[requests].replacementAnswers, ['cancel']);
  const again = await bridge.getStatus();
  assert.equal(again.cameraStatus, 'active');
  assert.equal(again.reason, undefined);
  assert.deepEqual(publishedProcesses(), [pid]);

  assert.deepEqual(bridge.uninstall(), { ok: true });
  const removed = await follow((s) => !s.installed && s.cameraStatus === 'deactivation-completed',
    'the camera to be removed');
  inOrder(removed.words, ['active', 'deactivation-requested', 'deactivation-completed']);
  // Ended and reaped: the system that started it leaves no zombie behind.
  await until(() => !fs.existsSync(`/proc/${pid}`), { what: `process ${pid} to end and be reaped` });
  assert.deepEqual(publishedProcesses(), []);
});
