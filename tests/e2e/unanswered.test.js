'use strict';
// The extension stops answering (SIGSTOP) while the stream runs: a stop it
// never confirms is reported as a failed stop, and a producer on another
// thread keeps returning at once, its frames dropped and counted, meanwhile.
const { test, after } = require('node:test');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { once } = require('node:events');
const {
  assert, bridge, buildDir, startCamera, killEverything, freeze, useRuntime, counters, until, CONFIG, TIMEOUT, Viewer,
  PatternProducer, systemExtensions, waitForCamera,
} = require('./support');
const { WIDTH, HEIGHT, FPS, FRAME_BYTES } = require('../../lib/videoFormat.js');

after(killEverything);

// The stand-in's status for a call the extension never answers: 'what'.
const UNANSWERED = 'CMIODeviceStopStream failed (OSStatus 2003329396, \'what\').';

test('a stop the frozen extension never answers fails, and pushFrame on a worker never waits for it',
  { timeout: 4 * TIMEOUT }, async () => {
    useRuntime();
    const extension = await startCamera();
    bridge.start(CONFIG);
    // [0] pushes made, [1] 1 to stop pushing, [2] 1 while stop waits, [3]
    // pushes that began and returned while it waited.
    const shared = new Int32Array(new SharedArrayBuffer(16));
    const producer = new Worker(`
      const { workerData } = require('node:worker_threads');
      const bridge = require(workerData.bridgePath);
      const counts = new Int32Array(workerData.shared);
      const data = new ArrayBuffer(${FRAME_BYTES});
      const timer = setInterval(() => {
        if (Atomics.load(counts, 1) === 1) {
          clearInterval(timer);
          return;
        }
        const during = Atomics.load(counts, 2) === 1;
        bridge.pushFrame({ width: ${WIDTH}, height: ${HEIGHT}, fps: ${FPS}, timestampUs: 0, data });
        Atomics.add(counts, 0, 1);
        if (during && Atomics.load(counts, 2) === 1) {
          Atomics.add(counts, 3, 1);
        }
      }, 1000 / 30);
    `, {
      eval: true,
      workerData: { bridgePath: path.join(buildDir, 'bridge', 'KestroCameraBridge.node'), shared: shared.buffer },
    });
    const producerExited = once(producer, 'exit');
    try {
      await until(async () => (await counters()).framesReceived >= 5, { what: 'frames to flow' });
      await freeze(extension);
      let stopError;
      Atomics.store(shared, 2, 1);
      try {
        bridge.stop();
      } catch (error) {
        stopError = error;
      } finally {
        Atomics.store(shared, 2, 0);
      }
      assert.ok(stopError, 'stop reported success though the extension never answered');
      assert.equal(stopError.constructor, Error);
      assert.ok(stopError.message.startsWith(UNANSWERED), stopError.message);
      // A pushFrame that waited for stop could return only as stop ended:
      // one such call at most would count. Two mean calls came and went.
      const returnedDuring = Atomics.load(shared, 3);
      assert.ok(returnedDuring >= 2, `${returnedDuring} pushFrame calls began and returned while stop waited`);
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

test('after a stop the frozen extension never answered, the stream still carries frames, and stop asks again',
  { timeout: 4 * TIMEOUT }, async () => {
    await killEverything();
    useRuntime();
    const extension = await startCamera();
    bridge.start(CONFIG);
    const viewer = new Viewer(['--check-pattern']);
    const producer = new PatternProducer();
    try {
      await viewer.started();
      producer.start();
      await viewer.tickWhere((w) => w.producer > 0, 'producer frames before the freeze');
      await freeze(extension);
      assert.throws(() => bridge.stop(), (error) => error.message.startsWith(UNANSWERED));
      extension.kill('SIGCONT');
      assert.equal((await bridge.getStatus()).streaming, true);
      const before = await counters();
      const firstAfter = producer.next;
      // Streaming, so frames are carried: none may be kept back for a stop
      // that never happened. Counted from a tick past a frame pushed after
      // `before`, the viewer's frames were all taken after it, in order.
      const past = await viewer.tickWhere((w, tick) => tick.total.lastNumber >= firstAfter,
        'a frame pushed after the unanswered stop');
      const { tick: { total }, count } = await viewer.run('pattern', 15, 'producer frames after the unanswered stop',
        viewer.events.indexOf(past) + 1);
      assert.equal(total.patternMismatches, 0);
      assert.equal(total.outOfOrder, 0);
      const during = await counters();
      assert.ok(during.framesReceived - before.framesReceived >= count,
        `${during.framesReceived - before.framesReceived} frames taken, ` +
        `${during.framesDropped - before.framesDropped} dropped after the unanswered stop, ${count} seen`);
      const from = viewer.mark();
      bridge.stop();
      assert.equal((await bridge.getStatus()).streaming, false);
      await viewer.waitFor((e) => e.type === 'change' && e.kind === 'black', { from, what: 'black after the stop' });
      await viewer.run('black', 15, 'black after the stop that was answered', from);
    } finally {
      extension.kill('SIGCONT');
      producer.stop();
      await viewer.stop();
    }
    bridge.cleanup();
  });

test('a cleanup whose stop went unanswered, then the extension\'s death, leaves no frame or block behind',
  { timeout: 6 * TIMEOUT }, async () => {
    await killEverything();
    useRuntime();
    const live = () => {
      const { SampleBuffer, PixelBuffer, SimpleQueue } = systemExtensions.liveObjects();
      return { SampleBuffer, PixelBuffer, SimpleQueue, blocksInUse: systemExtensions.surfaceMemory().blocksInUse };
    };
    const baseline = live();
    const extension = await startCamera();
    bridge.start(CONFIG);
    const producer = new PatternProducer().start();
    try {
      await until(async () => (await counters()).framesReceived >= 10, { what: 'frames to flow' });
      await freeze(extension);
      // Until the frozen camera takes no more: a frame then waits in the queue.
      const { framesDropped } = await counters();
      await until(async () => (await counters()).framesDropped > framesDropped, { what: 'a frame to wait' });
      assert.throws(() => bridge.stop(), (error) => error.message.startsWith(UNANSWERED));
    } finally {
      producer.stop();
    }
    bridge.cleanup();
    extension.kill('SIGKILL');
    await extension.exited;
    await waitForCamera(false);
    await until(() => {
      const now = live();
      return Object.keys(baseline).every((kind) => now[kind] === baseline[kind]) && now;
    }, { what: `the application to hold what it held before (${JSON.stringify(baseline)})` })
      .catch((error) => assert.fail(`${error.message}; now ${JSON.stringify(live())}`));
  });
