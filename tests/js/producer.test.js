'use strict';
// start, pushFrame, stop and cleanup against the simulated sink: the failure
// table, the one-sample-in-flight rule, draining, what reaches the consumer,
// and frames dropped rather than kept waiting behind a control call.
const { test } = require('node:test');
const { once } = require('node:events');
const { setTimeout: sleep } = require('node:timers/promises');
const { Worker } = require('node:worker_threads');
const {
  assert, bridge, bridgePath, control, CONFIG, CAMERA, FRAME_BYTES, ROW_BYTES, HEIGHT, QUEUE_FULL, arrangeCamera, frame, frameData,
  diagnostics, statusError, counters, startCounting, push, assertThrows, assertNoFrameObjects, assertClosed,
} = require('./support');

const WRONG_FRAME = 'Frame must be 1280x720 BGRA at 30 fps.';

function running(options) {
  const camera = arrangeCamera(options);
  bridge.start(CONFIG);
  startCounting(camera);
  return camera;
}

// The status a call gets when the camera's process never answers it.
const UNANSWERED = 0x77686174;  // 'what'

function fill(camera, { count = 0 } = {}) {
  return diagnostics({ device: camera.device, stream: camera.sink, count, capacity: 1 });
}

test('frames are dropped, not refused, until the stream runs; and after cleanup', async () => {
  const camera = arrangeCamera();
  startCounting(camera);
  assert.equal(push(camera, frame({ width: 1 })), undefined, 'closed: no RangeError for a wrong size');
  bridge.prepare(CONFIG);
  assert.equal(push(camera), undefined, 'open but not started');
  assert.deepEqual(await counters(camera), { framesReceived: 0, framesDropped: 2 });
  bridge.start(CONFIG);
  bridge.cleanup();
  startCounting(camera);
  assert.equal(push(camera), undefined);
  assert.deepEqual(await counters(camera), { framesReceived: 0, framesDropped: 1 });
  assert.equal(control.callCount('CVPixelBufferCreate'), 0);
});

test('a frame outside the contract throws RangeError while running and counts as dropped', async () => {
  const camera = running();
  const wrong = [{ width: 1279 }, { height: 721 }, { fps: 60 }, { data: new ArrayBuffer(FRAME_BYTES + 1) },
    { data: new ArrayBuffer(0) }, { width: 1280 + 2 ** 32 - 2 ** 32 - 1 }];
  for (const change of wrong) {
    assertThrows(() => push(camera, frame(change)), RangeError, WRONG_FRAME);
  }
  const detached = new ArrayBuffer(FRAME_BYTES);
  structuredClone(detached, { transfer: [detached] });
  assertThrows(() => push(camera, frame({ data: detached })), RangeError, WRONG_FRAME);
  assert.deepEqual(await counters(camera), { framesReceived: 0, framesDropped: wrong.length + 1 });
  // Any timestamp is accepted; the host clock stamps the sample.
  for (const [index, timestampUs] of [0, -5, 1e15, 3].entries()) {
    push(camera, frame({ timestampUs }));
    assert.ok(control.waitForTaken(camera.sink, index + 1, 10000));
  }
  assert.deepEqual(await counters(camera), { framesReceived: 4, framesDropped: wrong.length + 1 });
});

// Each row: a fault to arm, then what pushFrame does about it.
const frameFailures = [
  ['CVPixelBufferCreate fails', () => control.failCall('CVPixelBufferCreate', -6662, 1),
    Error, `${CAMERA} frame creation failed in CVPixelBufferCreate.`],
  ['CVPixelBufferCreate makes nothing', () => control.produceNothing('CVPixelBufferCreate', 1),
    Error, `${CAMERA} frame creation failed in CVPixelBufferCreate.`],
  ['the base address does not lock', () => control.failCall('CVPixelBufferLockBaseAddress', -6660, 1),
    Error, `${CAMERA} frame locking failed in CVPixelBufferLockBaseAddress.`],
  ['the lock reports success without a base address', () => control.failCall('CVPixelBufferLockBaseAddress', 0, 1),
    Error, `${CAMERA} created an invalid BGRA pixel buffer.`],
  ['no format description', () => control.failCall('CMVideoFormatDescriptionCreateForImageBuffer', -12710, 1),
    Error, statusError('CMVideoFormatDescriptionCreateForImageBuffer', -12710)],
  ['a format description call that makes nothing',
    () => control.produceNothing('CMVideoFormatDescriptionCreateForImageBuffer', 1),
    Error, statusError('CMVideoFormatDescriptionCreateForImageBuffer', 0)],
  ['no sample buffer', () => control.failCall('CMSampleBufferCreateReadyWithImageBuffer', -12731, 1),
    Error, statusError('CMSampleBufferCreateReadyWithImageBuffer', -12731)],
  ['a sample buffer call that makes nothing',
    () => control.produceNothing('CMSampleBufferCreateReadyWithImageBuffer', 1),
    Error, statusError('CMSampleBufferCreateReadyWithImageBuffer', 0)],
  ['the enqueue is refused as full', () => control.failCall('CMSimpleQueueEnqueue', QUEUE_FULL, 1), null, null],
  ['the enqueue is refused otherwise', () => control.failCall('CMSimpleQueueEnqueue', -12771, 1),
    Error, (camera) => statusError('CMSimpleQueueEnqueue', -12771) + fill(camera)],
];

for (const [name, arm, type, message] of frameFailures) {
  test(`pushFrame when ${name}: ${type ? type.name : 'returns undefined'}, dropped, nothing left behind`, async () => {
    const camera = running({ consumer: 'onDemand' });
    arm();
    if (type) {
      assertThrows(() => push(camera), type, typeof message === 'function' ? message(camera) : message);
    } else {
      assert.equal(push(camera), undefined);
    }
    assert.deepEqual(await counters(camera), { framesReceived: 0, framesDropped: 1 });
    assert.equal(control.queueCount(camera.sink), 0);
    assertNoFrameObjects();
    // Nothing stays in flight: the next frame is queued.
    push(camera);
    assert.equal(control.queueCount(camera.sink), 1);
    assert.deepEqual(await counters(camera), { framesReceived: 1, framesDropped: 1 });
  });
}

test('one sample in flight: the second frame is dropped until the consumer takes the first', async () => {
  const camera = running({ consumer: 'onDemand' });
  push(camera, frame({ data: frameData(10) }));
  push(camera, frame({ data: frameData(11) }));
  assert.equal(control.queueCount(camera.sink), 1);
  assert.deepEqual(await counters(camera), { framesReceived: 1, framesDropped: 1 });
  assert.ok(control.takeOne(camera.sink));
  push(camera, frame({ data: frameData(12) }));
  assert.deepEqual(await counters(camera), { framesReceived: 2, framesDropped: 1 });
  assert.ok(control.takeOne(camera.sink));
  const taken = control.takenSamples(camera.sink);
  assert.equal(taken.length, 2);
  assertNoFrameObjects();
});

test('a queue holding an element of another client drops the frame', async () => {
  const camera = running({ consumer: 'onDemand' });
  assert.ok(control.enqueueForeign(camera.sink));
  startCounting(camera);
  push(camera);
  assert.deepEqual(await counters(camera), { framesReceived: 0, framesDropped: 1 });
  assert.ok(control.takeOne(camera.sink));
  push(camera);
  assert.deepEqual(await counters(camera), { framesReceived: 1, framesDropped: 1 });
});

test('start: a start failure keeps the connection open; a second start changes nothing', async () => {
  const camera = arrangeCamera({ consumer: 'onDemand' });
  control.failCall('CMIODeviceStartStream', -50, 1);
  assertThrows(() => bridge.start(CONFIG), Error, statusError('CMIODeviceStartStream', -50) + fill(camera));
  assert.equal(control.callbackRegistered(camera.sink), true, 'the connection stays open');
  assert.equal(control.streamStarted(camera.sink), false);
  bridge.start(CONFIG);
  startCounting(camera);
  push(camera);
  push(camera);
  control.resetCallCounts();
  bridge.start(CONFIG);
  assert.equal(control.callCount('CMIODeviceStartStream'), 0);
  assert.deepEqual(await counters(camera), { framesReceived: 1, framesDropped: 1 }, 'counters kept by a second start');
});

test('stop drains and releases a still-queued in-flight sample exactly once; start after stop restarts', async () => {
  const camera = running({ consumer: 'onDemand' });
  push(camera);
  assert.equal(control.liveObjects().SampleBuffer, 1);
  bridge.stop();
  assert.equal(control.streamStarted(camera.sink), false);
  assert.equal(control.queueCount(camera.sink), 0);
  assertNoFrameObjects();
  assert.equal(control.takenCount(camera.sink), 0);
  control.resetCallCounts();
  bridge.stop();
  assert.equal(control.callCount('CMIODeviceStopStream'), 0, 'stop when not running makes no platform call');
  // The connection stayed open: start restarts the stream only.
  bridge.start(CONFIG);
  assert.equal(control.callCount('CMIOStreamCopyBufferQueue'), 0);
  startCounting(camera);
  push(camera);
  assert.ok(control.takeOne(camera.sink));
  assert.deepEqual(await counters(camera), { framesReceived: 1, framesDropped: 0 });
  assertNoFrameObjects();
});

test('a sample the consumer took before the stop is not released by the drain', () => {
  const camera = running({ consumer: 'atOnce' });
  for (let i = 0; i < 20; i++) {
    push(camera);
    assert.ok(control.waitForTaken(camera.sink, i + 1, 10000));
  }
  bridge.stop();
  bridge.cleanup();
  assertNoFrameObjects();
});

test('a failed stop leaves the stream running and says so; cleanup then forgets it all the same', async () => {
  const camera = running({ consumer: 'onDemand' });
  push(camera);
  control.failCall('CMIODeviceStopStream', 0x73746f70, 1);
  assertThrows(() => bridge.stop(), Error, statusError('CMIODeviceStopStream', 0x73746f70) + fill(camera, { count: 1 }));
  assert.equal(control.streamStarted(camera.sink), true);
  push(camera);
  assert.deepEqual(await counters(camera), { framesReceived: 1, framesDropped: 1 }, 'still running, still in flight');
  control.failCall('CMIODeviceStopStream', -1, 1);
  bridge.cleanup();
  assert.equal(control.callbackRegistered(camera.sink), false);
  assert.equal(control.queueCount(camera.sink), 1, 'not drained after a failed stop');
  // The stream still runs; its consumer takes the sample and releases it.
  assert.ok(control.takeOne(camera.sink));
  assertNoFrameObjects();
  assert.equal(control.liveObjects().SimpleQueue, camera.streams);
});

// Another environment's call, in a worker: `platform` is stalled (and fails
// with UNANSWERED when `fails`) until releaseStalledCalls. Resolves, once the
// call has reached it, to a function that releases it and answers what the
// call threw.
async function stalledCall(call, platform, { fails = false } = {}) {
  control.stallCall(platform, 1);
  if (fails) {
    control.failCall(platform, UNANSWERED, 1);
  }
  const worker = new Worker(`
    const { parentPort, workerData } = require('node:worker_threads');
    const bridge = require(workerData.bridgePath);
    try {
      bridge[workerData.call](workerData.config);
      parentPort.postMessage({ threw: null });
    } catch (error) {
      parentPort.postMessage({ threw: { type: error.constructor.name, message: error.message } });
    }
  `, { eval: true, workerData: { bridgePath, call, config: { ...CONFIG } } });
  const exited = once(worker, 'exit');
  const answered = once(worker, 'message');
  for (let waited = 0; control.stalledCalls(platform) === 0; waited += 5) {
    assert.ok(waited < 10000, `${call} never reached ${platform}`);
    await sleep(5);
  }
  return async () => {
    assert.equal(control.stalledCalls(platform), 1, `pushFrame waited for ${call}`);
    control.releaseStalledCalls(platform);
    const [{ threw }] = await answered;
    await exited;
    return threw;
  };
}

// A control call that waits on the platform while it holds the writer lock;
// this thread pushes meanwhile: three frames that are dropped, and one outside
// the contract, which is judged by the stream's state as under the lock:
// refused while the stream runs, only dropped while it does not. A start
// counts them in the run it starts.
const stalledControlCalls = [
  { call: 'stop', platform: 'CMIODeviceStopStream', fails: true, before: 'running', runs: true },
  { call: 'cleanup', platform: 'CMIODeviceStopStream', before: 'running', runs: false },
  { call: 'prepare', platform: 'CMIOObjectGetPropertyDataSize', before: 'closed', runs: false },
  { call: 'start', platform: 'CMIODeviceStartStream', before: 'prepared', runs: true },
];
for (const { call, platform, fails, before, runs } of stalledControlCalls) {
  test(`pushFrame drops its frame at once while ${call} waits on the platform (${before} before)`, async () => {
    const camera = arrangeCamera({ consumer: 'atOnce' });
    bridge.start(CONFIG);  // the counters from 0
    if (before === 'running') {
      startCounting(camera);
    } else {
      bridge.cleanup();
      if (before === 'prepared') {
        bridge.prepare(CONFIG);
        push(camera);  // counted before the start, so not in its run
      }
    }
    const release = await stalledCall(call, platform, { fails });
    for (let i = 0; i < 3; i++) {
      assert.equal(push(camera), undefined);
    }
    const wrong = frame({ width: 640 });
    if (before === 'running') {
      assertThrows(() => push(camera, wrong), RangeError, WRONG_FRAME);
    } else {
      assert.equal(push(camera, wrong), undefined, 'not running: a wrong size is only dropped');
    }
    const threw = await release();
    if (fails) {
      // Unconfirmed by the platform: a failed stop, and the stream still runs.
      assert.deepEqual(threw, { type: 'Error', message: statusError(platform, UNANSWERED) + fill(camera) });
    } else {
      assert.equal(threw, null);
    }
    assert.equal(control.streamStarted(camera.sink), runs);
    assert.deepEqual(await counters(camera), { framesReceived: 0, framesDropped: 4 });
    bridge.cleanup();
    assertNoFrameObjects();
  });
}

// start or prepare on a running stream changes nothing: the camera is looked
// up in the system's list without the writer lock, so frames are queued all
// the while that look-up waits on the platform.
for (const call of ['start', 'prepare']) {
  test(`an unchanged ${call} costs no frame, even while its look-up of the camera waits`, async () => {
    const camera = running({ consumer: 'onDemand' });
    const release = await stalledCall(call, 'CMIOObjectGetPropertyDataSize');
    for (let i = 0; i < 3; i++) {
      push(camera);
      assert.equal(control.takeOne(camera.sink), true, `frame ${i} was not queued`);
    }
    assertThrows(() => push(camera, frame({ width: 640 })), RangeError, WRONG_FRAME);
    assert.equal(await release(), null);
    assert.equal(control.streamStarted(camera.sink), true);
    assert.deepEqual(await counters(camera), { framesReceived: 3, framesDropped: 1 });
    bridge.cleanup();
  });
}

// Brief holders of the writer lock (a status query's copy of the figures, a
// worker's load and end, a start or prepare that changes nothing) are waited
// out: with the consumer taking each frame before the next, every frame is
// received. They run apart: the thread sanitizer takes the descriptors a
// starting worker's Node closes unseen for the stand-in's own.
test('no frame is lost to status queries, workers that load the addon, or calls that change nothing', async () => {
  const camera = running({ consumer: 'onDemand' });
  const pushAndTake = async (frames, beside) => {
    for (let i = 0; i < frames; i++) {
      beside(i);
      push(camera);
      control.takeOne(camera.sink);  // false when the frame was dropped
      if (i % 50 === 49) {
        control.clearTakenSamples(camera.sink);
        await new Promise((resolve) => setImmediate(resolve));
      }
    }
  };
  const queries = [];
  await pushAndTake(2000, () => {
    queries.push(bridge.getStatus(), bridge.getStatus(), bridge.getStatus(), bridge.getStatus());
  });
  await Promise.all(queries);
  const workers = [];
  await pushAndTake(1000, (i) => {
    if (i % 50 === 0) {
      workers.push(once(new Worker(`require(${JSON.stringify(bridgePath)})`, { eval: true }), 'exit'));
    }
  });
  await Promise.all(workers);
  // A worker calling start and prepare on the running stream, over and over.
  const stop = new Int32Array(new SharedArrayBuffer(8));
  const caller = new Worker(`
    const { workerData: { bridgePath, config, stop } } = require('node:worker_threads');
    const bridge = require(bridgePath);
    while (Atomics.load(stop, 0) === 0) {
      bridge.start(config);
      bridge.prepare(config);
      Atomics.add(stop, 1, 1);
    }
  `, { eval: true, workerData: { bridgePath, config: { ...CONFIG }, stop } });
  const callerExited = once(caller, 'exit');
  while (Atomics.load(stop, 1) === 0) await sleep(1);
  await pushAndTake(3000, () => {});
  Atomics.store(stop, 0, 1);
  await callerExited;
  assert.deepEqual(await counters(camera), { framesReceived: 6000, framesDropped: 0 });
  bridge.cleanup();
});

test('cleanup at any time, any number of times, never throws', () => {
  const camera = arrangeCamera({ consumer: 'stalled' });
  bridge.cleanup();
  bridge.prepare(CONFIG);
  bridge.cleanup();
  bridge.cleanup();
  bridge.start(CONFIG);
  push(camera);
  // A failed detach is ignored: the connection is forgotten all the same.
  control.failCall('CMIOStreamCopyBufferQueue', -1);
  bridge.cleanup();
  control.clearAllFaults();
  assert.equal(control.streamStarted(camera.sink), false);
  assert.equal(control.liveObjects().SimpleQueue, camera.streams);
  control.resetCallCounts();
  bridge.cleanup();
  assert.equal(control.callCount('CMIOStreamCopyBufferQueue'), 0);
  assertNoFrameObjects();
  bridge.prepare(CONFIG);
  bridge.cleanup();
  assertClosed(camera);
  control.reset();
  assert.equal(control.liveObjects().total, 0, 'every platform object is gone');
});

test('the consumer gets the frame byte for byte, also at a row pitch wider than 5,120 bytes', () => {
  for (const extra of [0, 64, 4096 + 3]) {
    const camera = arrangeCamera({ consumer: 'onDemand' });
    control.setExtraBytesPerRow(extra);
    control.setRecordPixels(camera.sink, true);
    bridge.start(CONFIG);
    const data = frameData(extra + 7);
    bridge.pushFrame(frame({ data }));
    assert.ok(control.takeOne(camera.sink));
    const [sample] = control.takenSamples(camera.sink);
    assert.ok(sample.bytesPerRow >= ROW_BYTES + extra, `pitch ${sample.bytesPerRow}`);
    assert.equal(sample.width, 1280);
    assert.equal(sample.height, 720);
    assert.equal(sample.pixelFormat, 0x42475241);
    const source = Buffer.from(data);
    for (let row = 0; row < HEIGHT; row++) {
      const got = sample.pixels.subarray(row * sample.bytesPerRow, row * sample.bytesPerRow + ROW_BYTES);
      if (!got.equals(source.subarray(row * ROW_BYTES, (row + 1) * ROW_BYTES))) {
        assert.fail(`row ${row} differs at pitch ${sample.bytesPerRow}`);
      }
    }
  }
});

test('the sample lasts 1/30 s, is presented at the host clock and has no decode time', () => {
  const camera = arrangeCamera({ consumer: 'onDemand' });
  bridge.start(CONFIG);
  control.useManualClock(7_000_000_123);
  bridge.pushFrame(frame({ timestampUs: 42 }));
  assert.ok(control.takeOne(camera.sink));
  const [sample] = control.takenSamples(camera.sink);
  const now = control.hostTimeNow();
  assert.deepEqual(sample.duration, { value: 1, timescale: 30, flags: 1, epoch: 0, valid: true });
  assert.equal(sample.presentationTime.valid, true);
  assert.equal(sample.presentationTime.value * now.timescale, now.value * sample.presentationTime.timescale);
  assert.equal(sample.decodeTime.valid, false);
  assert.equal(sample.dataReady, true);
});
