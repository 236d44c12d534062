'use strict';
// install and uninstall through the simulated system-extension manager: the
// extension program from the application bundle starts, is seen as the
// camera, and is gone again after uninstall.
const { test, after } = require('node:test');
const fs = require('node:fs');
const {
  assert, bridge, makeApplicationBundle, useRuntime, publishedProcesses, killEverything, until, EXTENSION,
  TIMEOUT,
} = require('./support');

after(killEverything);

// Follows getStatus until `done`, collecting the words it reports.
async function follow(done, what) {
  const words = [];
  const status = await until(async () => {
    const current = await bridge.getStatus();
    if (words.at(-1) !== current.cameraStatus) {
      words.push(current.cameraStatus);
    }
    return done(current) && current;
  }, { what, interval: 20 });
  return { words, status };
}

test('install starts the extension from the bundle; uninstall removes it', { timeout: 4 * TIMEOUT }, async () => {
  const runtime = useRuntime();
  makeApplicationBundle(runtime, { program: EXTENSION, version: '1' });
  const before = await bridge.getStatus();
  assert.equal(before.toolAvailable, true);
  assert.equal(before.installed, false);
  assert.deepEqual(publishedProcesses(), []);

  assert.deepEqual(bridge.install(), { ok: true });
  const installed = await follow((s) => s.cameraStatus === 'active', 'the camera to become active');
  assert.equal(installed.words[0], 'activation-requested');
  assert.equal(installed.words.at(-1), 'active');
  assert.equal(installed.status.installed, true);
  assert.equal(installed.status.reason, undefined);
  const [pid, ...others] = publishedProcesses();
  assert.deepEqual(others, []);
  assert.equal(fs.realpathSync(`/proc/${pid}/exe`), fs.realpathSync(EXTENSION));

  assert.deepEqual(bridge.uninstall(), { ok: true });
  const removed = await follow((s) => !s.installed && s.cameraStatus === 'deactivation-completed',
    'the camera to be removed');
  const removalWords = ['active', 'deactivation-requested', 'deactivation-completed'];
  assert.ok(removed.words.every((word) => removalWords.includes(word)), removed.words.join(', '));
  // Ended and reaped: the system that started it leaves no zombie behind.
  await until(() => !fs.existsSync(`/proc/${pid}`), { what: `process ${pid} to end and be reaped` });
  assert.deepEqual(publishedProcesses(), []);
});
