'use strict';
// The environment cleanup hook: an environment that ends while the sink runs
// closes the connection when it opened it, and leaves another's stream alone.
const { test } = require('node:test');
const { once } = require('node:events');
const { Worker } = require('node:worker_threads');
const {
  assert, bridge, bridgePath, control, CONFIG, DEVICE_UID, FRAME_BYTES, arrangeCamera, assertClosed, assertNoFrameObjects,
  frame,
} = require('./support');

const workerSource = `
  const { parentPort, workerData } = require('node:worker_threads');
  const bridge = require(workerData.bridgePath);
  bridge.start(workerData.config);
  bridge.pushFrame({ width: 1280, height: 720, fps: 30, timestampUs: 0, data: new ArrayBuffer(workerData.bytes) });
  parentPort.postMessage('running');
  // Stays until told, so the main thread sees the stream running before the end.
  if (workerData.stay) setInterval(() => {}, 1000);
  else parentPort.once('message', () => parentPort.close());
`;

function startWorker(stay) {
  return new Worker(workerSource, {
    eval: true,
    workerData: { bridgePath, config: { ...CONFIG }, bytes: FRAME_BYTES, stay },
  });
}

for (const [how, stay] of [['ends by itself', false], ['is terminated', true]]) {
  test(`a worker environment that ${how} while the sink runs stops and closes it`, async () => {
    const camera = arrangeCamera({ consumer: 'stalled' });
    const worker = startWorker(stay);
    const exited = once(worker, 'exit');
    const [message] = await once(worker, 'message');
    assert.equal(message, 'running');
    assert.equal(control.streamStarted(camera.sink), true);
    assert.equal(control.queueCount(camera.sink), 1);
    if (stay) {
      await worker.terminate();
    } else {
      worker.postMessage('end');
    }
    await exited;
    assertClosed(camera);
    assert.equal(control.queueCount(camera.sink), 0, 'the queued sample was drained');
    assertNoFrameObjects();
    // Another environment finds nothing open and opens afresh.
    control.resetCallCounts();
    bridge.prepare(CONFIG);
    assert.equal(control.callCount('CMIOStreamCopyBufferQueue'), 1);
    bridge.cleanup();
  });
}

for (const [how, stay] of [['ends by itself', false], ['is terminated', true]]) {
  test(`a worker that only loads the addon and ${how} leaves the main thread's stream running`, async () => {
    const camera = arrangeCamera();
    bridge.start(CONFIG);
    const worker = new Worker(`
      const { parentPort, workerData } = require('node:worker_threads');
      require(workerData.bridgePath);
      parentPort.postMessage('loaded');
      if (workerData.stay) setInterval(() => {}, 1000);
    `, { eval: true, workerData: { bridgePath, stay } });
    const exited = once(worker, 'exit');
    await once(worker, 'message');
    if (stay) {
      await worker.terminate();
    }
    await exited;
    assert.equal(control.streamStarted(camera.sink), true);
    assert.equal(control.callbackRegistered(camera.sink), true);
    bridge.pushFrame(frame());
    assert.equal(control.waitForTaken(camera.sink, 1, 5000), true, 'the main thread\'s frame reached the camera');
    assert.equal((await bridge.getStatus()).framesReceived, 1);
    bridge.cleanup();
  });
}

test('a worker whose prepare reopens the camera that came back leaves the connection to the main thread', async () => {
  const first = arrangeCamera();
  bridge.start(CONFIG);
  control.removeDevice(first.device);
  const device = control.addDevice(DEVICE_UID, 'Kestro Camera');
  const sink = control.addStream(device, 'Kestro Camera Sink', 'input');
  const worker = new Worker(`
    const { workerData } = require('node:worker_threads');
    require(workerData.bridgePath).prepare(workerData.config);
  `, { eval: true, workerData: { bridgePath, config: { ...CONFIG } } });
  const [code] = await once(worker, 'exit');
  assert.equal(code, 0);
  assert.equal(control.callbackRegistered(sink), true, 'the worker\'s end closed the main thread\'s connection');
  bridge.start(CONFIG);
  bridge.pushFrame(frame());
  assert.equal(control.waitForTaken(sink, 1, 5000), true);
  bridge.cleanup();
});

test('a process that exits with the sink running and a sample queued shuts down cleanly', () => {
  const { spawnSync } = require('node:child_process');
  const script = `
    const control = require(${JSON.stringify(require('./support').controlPath)});
    const bridge = require(${JSON.stringify(bridgePath)});
    const device = control.addDevice(${JSON.stringify(require('./support').DEVICE_UID)}, 'Kestro Camera');
    const sink = control.addStream(device, 'Kestro Camera Sink', 'input');
    control.setConsumerMode(sink, 'stalled');
    bridge.start(${JSON.stringify(CONFIG)});
    bridge.pushFrame({ width: 1280, height: 720, fps: 30, timestampUs: 0, data: new ArrayBuffer(${FRAME_BYTES}) });
    process.stdout.write(String(control.streamStarted(sink)));
  `;
  const result = spawnSync(process.execPath, [...process.execArgv, '-e', script], { encoding: 'utf8', env: process.env });
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.stdout, 'true');
});
