'use strict';
// Opening the sink connection: every way it fails leaves it closed, with the
// message of the step that failed; opening what is open opens nothing again,
// unless its camera has gone.
const { test } = require('node:test');
const {
  assert, bridge, control, CONFIG, CAMERA, SINK_NAME, DEVICE_UID, arrangeCamera, assertClosed, assertThrows,
  assertNoFrameObjects, diagnostics, frame, statusError,
} = require('./support');

const NOT_AVAILABLE = `${CAMERA} is not available. Enable its Camera Extension first.`;
const NO_STREAMS = `${CAMERA} exposes no CoreMediaIO streams.`;
const NO_SINK = `${CAMERA} does not expose its named host input stream.`;
const NO_QUEUE = `${CAMERA} returned no host input queue.`;
const INVALID_LIST = 'CoreMediaIO returned an invalid object list.';
const MALFORMED_LIST = 'CoreMediaIO returned malformed object-list data.';

const SYSTEM = 1;

// Each case arranges a system, then both prepare and start must fail with `message`.
const failures = [
  {
    name: 'no CoreMediaIO device at all',
    arrange: () => { const c = arrangeCamera(); control.removeDevice(c.device); return { ...c, streams: 0 }; },
    message: INVALID_LIST,
  },
  {
    name: 'the device list cannot be read',
    arrange: (c) => control.failCall('CMIOObjectGetPropertyDataSize', -50, 1),
    message: statusError('CMIOObjectGetPropertyDataSize', -50),
  },
  {
    name: 'the device list data read fails',
    arrange: (c) => control.scriptProperty(SYSTEM, 'dev#', 'glob', { dataStatus: 0x21646576 }),
    message: statusError('CMIOObjectGetPropertyData', 0x21646576),
  },
  {
    name: 'the device list is ragged',
    arrange: (c) => control.scriptProperty(SYSTEM, 'dev#', null, { size: 6 }),
    message: INVALID_LIST,
  },
  {
    name: 'the device list reports more bytes than it has',
    arrange: (c) => control.scriptProperty(SYSTEM, 'dev#', null, { bytesUsed: 12 }),
    message: MALFORMED_LIST,
  },
  {
    name: 'an empty device list',
    arrange: (c) => control.scriptProperty(SYSTEM, 'dev#', null, { bytesUsed: 0 }),
    message: NOT_AVAILABLE,
  },
  {
    name: 'no device has the camera identifier',
    arrange: () => {
      bridge.cleanup();
      control.reset();
      const other = control.addDevice(`${DEVICE_UID}0`, CAMERA);
      control.addStream(other, SINK_NAME, 'input');
      control.addDevice(` ${DEVICE_UID}`, CAMERA);
      return { device: other, sink: 0, streams: 1 };
    },
    message: NOT_AVAILABLE,
  },
  {
    name: 'the device has no streams (empty lists are invalid)',
    arrange: () => {
      bridge.cleanup();
      control.reset();
      return { device: control.addDevice(DEVICE_UID, CAMERA), sink: 0, streams: 0 };
    },
    message: INVALID_LIST,
  },
  {
    name: 'both stream lists read fine and hold nothing',
    arrange: (c) => {
      control.scriptProperty(c.device, 'stm#', null, { bytesUsed: 0 });
    },
    message: NO_STREAMS,
  },
  {
    name: 'both stream lists fail: the output scope speaks',
    arrange: (c) => {
      control.scriptProperty(c.device, 'stm#', 'outp', { sizeStatus: -1 });
      control.scriptProperty(c.device, 'stm#', 'inpt', { sizeStatus: -2 });
    },
    message: statusError('CMIOObjectGetPropertyDataSize', -1),
  },
  {
    name: 'only a stream whose name differs from the sink name in case',
    arrange: () => {
      bridge.cleanup();
      control.reset();
      const device = control.addDevice(DEVICE_UID, CAMERA);
      control.addStream(device, CAMERA, 'output');
      const sink = control.addStream(device, SINK_NAME.toUpperCase(), 'input');
      return { device, sink, streams: 2 };
    },
    message: NO_SINK,
  },
  {
    name: 'the sink name cannot be read',
    arrange: (c) => control.scriptProperty(c.sink, 'lnam', null, { nullReference: true }),
    message: NO_SINK,
  },
  {
    name: 'the queue call fails',
    arrange: (c) => control.failCall('CMIOStreamCopyBufferQueue', 0x6e6f7065, 1),
    message: statusError('CMIOStreamCopyBufferQueue', 0x6e6f7065),
  },
  {
    name: 'the queue call returns no queue',
    arrange: (c) => control.produceNothing('CMIOStreamCopyBufferQueue', 1),
    message: NO_QUEUE,
  },
];

for (const failure of failures) {
  test(`open fails and stays closed when ${failure.name}`, () => {
    for (const call of ['prepare', 'start']) {
      const base = arrangeCamera();
      const camera = failure.arrange(base) || base;
      control.resetCallCounts();
      assertThrows(() => bridge[call](CONFIG), Error, failure.message);
      if (camera.sink) {
        assertClosed(camera);
      }
      assert.equal(control.callCount('CMIODeviceStartStream'), 0);
      // Nothing was left open: stop has nothing to stop, a frame is only dropped.
      control.resetCallCounts();
      bridge.stop();
      assert.equal(bridge.pushFrame({ width: 1, height: 1, fps: 1, timestampUs: 0, data: new ArrayBuffer(1) }),
        undefined);
      assert.equal(control.callCount('CMIODeviceStopStream'), 0);
      assert.equal(control.callCount('CMSimpleQueueEnqueue'), 0);
    }
  });
}

test('opens on the first stream named exactly like the sink, each stream examined once', () => {
  bridge.cleanup();
  control.reset();
  const device = control.addDevice(DEVICE_UID.toLowerCase(), CAMERA);
  const source = control.addStream(device, CAMERA, 'both');
  const sink = control.addStream(device, SINK_NAME, 'input');
  const lookalike = control.addStream(device, 'kestro camera sink', 'input');
  control.resetCallCounts();
  bridge.prepare(CONFIG);
  assert.equal(control.callbackRegistered(sink), true);
  assert.equal(control.callbackRegistered(lookalike), false);
  assert.equal(control.callbackRegistered(source), false);
  // Two list reads; one name read each for the source (listed twice) and the sink.
  assert.equal(control.callCount('CMIOObjectGetPropertyDataSize'), 3);
  assert.equal(control.callCount('CMIOObjectGetPropertyData'), 3 + 1 + 2);
});

test('a failing output scope is forgiven when the input scope holds the sink', () => {
  const camera = arrangeCamera();
  control.scriptProperty(camera.device, 'stm#', 'outp', { dataStatus: -1 });
  bridge.start(CONFIG);
  assert.equal(control.streamStarted(camera.sink), true);
});

test('the sink in the output scope is found too', () => {
  const camera = arrangeCamera({ sinkScope: 'output' });
  bridge.prepare(CONFIG);
  assert.equal(control.callbackRegistered(camera.sink), true);
});

test('opening what is open opens nothing again; a failed open can be retried', () => {
  const camera = arrangeCamera();
  control.failCall('CMIOObjectGetPropertyDataSize', -1, 1);
  assert.throws(() => bridge.prepare(CONFIG));
  bridge.prepare(CONFIG);
  control.resetCallCounts();
  bridge.prepare(CONFIG);
  bridge.start(CONFIG);
  bridge.start(CONFIG);
  bridge.prepare(CONFIG);
  // Only the device list is looked at again, to see that the camera is still there.
  assert.equal(control.callCount('CMIOStreamCopyBufferQueue'), 0);
  assert.equal(control.callCount('CMIODeviceStartStream'), 1);
  assert.equal(control.streamStarted(camera.sink), true);
});

test('a camera that goes away is found again after cleanup', () => {
  const camera = arrangeCamera();
  bridge.start(CONFIG);
  bridge.cleanup();
  assertClosed(camera);
  control.removeDevice(camera.device);
  assertThrows(() => bridge.prepare(CONFIG), Error, INVALID_LIST);
  const device = control.addDevice(DEVICE_UID, CAMERA);
  const sink = control.addStream(device, SINK_NAME, 'input');
  bridge.start(CONFIG);
  assert.equal(control.streamStarted(sink), true);
});

test('a camera that went away is noticed: start fails on it, prepare opens its return afresh', async () => {
  const gone = arrangeCamera({ consumer: 'stalled' });
  bridge.start(CONFIG);
  bridge.pushFrame(frame());
  control.removeDevice(gone.device);
  // The stream went with its device: the platform's answer, not success.
  assertThrows(() => bridge.start(CONFIG), Error, statusError('CMIODeviceStartStream', 0x21646576) +
    diagnostics({ device: gone.device, stream: gone.sink, count: 1, capacity: 1 }));
  assert.equal((await bridge.getStatus()).streaming, false);
  // Still gone: prepare lets the old connection go and reports the empty system.
  assertThrows(() => bridge.prepare(CONFIG), Error, INVALID_LIST);
  assertClosed({ ...gone, streams: 0 });
  assertNoFrameObjects();

  // Back as a new device, with the stream still believed started.
  const first = arrangeCamera();
  bridge.start(CONFIG);
  control.removeDevice(first.device);
  const device = control.addDevice(DEVICE_UID, CAMERA);
  const sink = control.addStream(device, SINK_NAME, 'input');
  bridge.prepare(CONFIG);
  assert.equal(control.callbackRegistered(sink), true);
  assert.equal(control.liveObjects().SimpleQueue, 1, 'the old queue was let go');
  bridge.start(CONFIG);
  assert.equal(control.streamStarted(sink), true);
  bridge.pushFrame(frame());
  assert.equal(control.waitForTaken(sink, 1, 5000), true, 'the frame reached the camera that came back');
  bridge.cleanup();
});
