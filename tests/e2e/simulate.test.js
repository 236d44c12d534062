'use strict';
// `kestro-camera simulate` as a user runs it: one simulated camera per
// runtime folder, a second run on it refused with the first's processes named.
const { test, after } = require('node:test');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const { assert, root, track, childEnv, killEverything, useRuntime, TIMEOUT } = require('./support');

after(killEverything);

const CLI = path.join(root, 'bin', 'kestro-camera.js');

function simulate(runtime) {
  const child = track(spawn(process.execPath, [CLI, 'simulate', '--runtime', runtime],
    { env: childEnv(), stdio: ['ignore', 'pipe', 'pipe'] }), 'kestro-camera simulate');
  child.stderrText = '';
  child.stderr.on('data', (chunk) => {
    child.stderrText += chunk;
  });
  child.running = new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      if (line.startsWith('Kestro Camera is running')) {
        resolve();
      }
    });
    child.exited.then(({ code }) => reject(new Error(`simulate ended (${code}): ${child.stderrText}`)));
  });
  child.running.catch(() => {});  // only a failure for the caller that waits on it
  return child;
}

test('a second simulated camera on one runtime folder is refused, naming the first', { timeout: TIMEOUT }, async () => {
  const runtime = path.join(useRuntime(), 'simulated');
  const first = simulate(runtime);
  await first.running;
  const second = simulate(runtime);
  const { code } = await second.exited;
  assert.equal(code, 1, second.stderrText);
  assert.match(second.stderrText, /has a simulated camera already: process \d+ .*started by process (\d+)/);
  assert.equal(Number(/started by process (\d+)/.exec(second.stderrText)[1]), first.pid);
  // The first runs on untouched, and ends as it should.
  assert.equal(first.exitCode, null);
  assert.ok(fs.existsSync(path.join(runtime, 'endpoints')));
  first.kill('SIGINT');
  assert.equal((await first.exited).code, 0, first.stderrText);
});
