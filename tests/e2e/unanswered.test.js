'use strict';
// The extension stops answering (SIGSTOP) while the stream runs: a stop it
// never confirms is reported as a failed stop, and a producer on another
// thread keeps returning at once, its frames dropped and counted, meanwhile.
const { test, after } = require('node:test');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { once } = require('node:events');
const { assert, bridge, buildDir, startCamera, killEverything, useRuntime, counters, until, CONFIG, TIMEOUT } =
  require('./support');

after(killEverything);

// The stand-in's status for a call the extension never answers: 'what'.
const UNANSWERED = 'CMIODeviceStopStream failed (OSStatus 2003329396, \'what\').';

// SIGSTOP takes effect asynchronously: wait until every thread of the process
// is stopped, or a reply already on its way could still confirm the stop.
async function stopped(pid) {
  const fs = require('node:fs');
  const state = (task) => fs.readFileSync(`/proc/${pid}/task/${task}/stat`, 'utf8').replace(/^.*\) /s, '')[0];
  await until(() => fs.readdirSync(`/proc/${pid}/task`).every((task) => 'tT'.includes(state(task))),
    { what: 'the extension to stop' });
}

test('a stop the frozen extension never answers fails, and pushFrame on a worker never waits for it',
  { timeout: 4 * TIMEOUT }, async () => {
    useRuntime();
    const extension = await startCamera();
    bridge.start(CONFIG);
    // [0] pushes made, [1] 1 to stop pushing.
    const shared = new Int32Array(new SharedArrayBuffer(8));
    const producer = new Worker(`
      const { workerData } = require('node:worker_threads');
      const bridge = require(workerData.bridgePath);
      const counts = new Int32Array(workerData.shared);
      const data = new ArrayBuffer(1280 * 720 * 4);
      const timer = setInterval(() => {
        if (Atomics.load(counts, 1) === 1) {
          clearInterval(timer);
          return;
        }
        bridge.pushFrame({ width: 1280, height: 720, fps: 30, timestampUs: 0, data });
        Atomics.add(counts, 0, 1);
      }, 1000 / 30);
    `, {
      eval: true,
      workerData: { bridgePath: path.join(buildDir, 'bridge', 'KestroCameraBridge.node'), shared: shared.buffer },
    });
    const producerExited = once(producer, 'exit');
    try {
      await until(async () => (await counters()).framesReceived >= 5, { what: 'frames to flow' });
      extension.kill('SIGSTOP');
      await stopped(extension.pid);
      const pushesBefore = Atomics.load(shared, 0);
      let stopError;
      try {
        bridge.stop();
      } catch (error) {
        stopError = error;
      }
      // Read before this thread yields: what the worker pushed while stop waited.
      const pushesDuring = Atomics.load(shared, 0) - pushesBefore;
      assert.ok(stopError, 'stop reported success though the extension never answered');
      assert.equal(stopError.constructor, Error);
      assert.ok(stopError.message.startsWith(UNANSWERED), stopError.message);
      assert.ok(pushesDuring >= 30, `only ${pushesDuring} pushFrame calls returned while stop waited`);
      assert.equal((await bridge.getStatus()).streaming, true, 'a failed stop leaves the stream running');

      extension.kill('SIGCONT');
      bridge.stop();
      assert.equal((await bridge.getStatus()).streaming, false);
    } finally {
      extension.kill('SIGCONT');
      Atomics.store(shared, 1, 1);
      await producerExited;
    }
    const { framesReceived, framesDropped } = await counters();
    assert.equal(framesReceived + framesDropped, Atomics.load(shared, 0));
    bridge.cleanup();
  });
