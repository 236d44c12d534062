'use strict';
// getStatus: the sixteen keys in order and every value, how the camera is
// recognised in the capture-device list, the producer's figures, the
// rejections, and that the query never holds up the JavaScript thread.
const { test, afterEach } = require('node:test');
const asyncHooks = require('node:async_hooks');
const {
  assert, bridge, control, CONFIG, CAMERA, DEVICE_UID, SINK_NAME, QUEUE_FULL, TEXT, arrangeCamera, frame, appBundle,
  eventually,
} = require('./activation-support');

const KEYS = ['supported', 'toolAvailable', 'installed', 'sourceRegistered', 'producerRunning', 'streaming',
  'extensionResponsive', 'queueCount', 'queueCapacity', 'deviceName', 'cameraStatus', 'framesReceived',
  'framesDropped', 'width', 'height', 'fps'];

afterEach(() => {
  control.resetCaptureDevices();
  control.resetFoundation();
});

test('before any request: every key in order, nothing installed, the word "unknown"', async () => {
  const status = await bridge.getStatus();
  assert.deepEqual(Object.keys(status), [...KEYS, 'reason']);
  assert.deepEqual(status, {
    supported: true, toolAvailable: false, installed: false, sourceRegistered: false, producerRunning: false,
    streaming: false, extensionResponsive: true, queueCount: 0, queueCapacity: 0, deviceName: CAMERA,
    cameraStatus: 'unknown', framesReceived: 0, framesDropped: 0, width: 1280, height: 720, fps: 30,
    reason: TEXT.missingExtension,
  });
  control.setMainBundlePath(appBundle());
  const usable = await bridge.getStatus('arguments', 'are', 'ignored');
  assert.deepEqual(Object.keys(usable), KEYS, 'no reason key when there is nothing to tell');
  assert.equal(usable.toolAvailable, true);
});

test('supported from macOS 13.0.0 on; the reason says so before a missing extension', async () => {
  const versions = [[[12, 7, 6], false], [[12, 99, 99], false], [[13, 0, 0], true], [[13, 0, 1], true],
    [[14, 0, 0], true], [[26, 1, 0], true]];
  for (const bundle of [appBundle(), appBundle({ extension: 'none' })]) {
    control.setMainBundlePath(bundle);
    for (const [version, supported] of versions) {
      control.setOperatingSystemVersion(...version);
      const status = await bridge.getStatus();
      assert.equal(status.supported, supported, version.join('.'));
      if (!supported) assert.equal(status.reason, TEXT.unsupported);
    }
  }
});

test('toolAvailable: the extension bundle inside the app, as a folder or a file', async () => {
  for (const [extension, available] of [['folder', true], ['file', true], ['none', false]]) {
    control.setMainBundlePath(appBundle({ extension }));
    const status = await bridge.getStatus();
    assert.equal(status.toolAvailable, available, extension);
    assert.equal(status.reason, available ? undefined : TEXT.missingExtension);
  }
});

// Each row: the capture devices the system lists, and whether that is the camera.
const listings = [
  ['no devices', [], false],
  ['the camera', [[CAMERA, DEVICE_UID]], true],
  ['the camera with its identifier in lower case', [[CAMERA, DEVICE_UID.toLowerCase()]], true],
  ['the name with another identifier', [[CAMERA, '0D7F4E8A-3C1B-4F7E-9A2D-6B5C4E3F2A1B']], false],
  ['the identifier with another name', [['FaceTime HD Camera', DEVICE_UID]], false],
  ['the name in another case', [[CAMERA.toLowerCase(), DEVICE_UID]], false],
  ['the name with a trailing space', [[`${CAMERA} `, DEVICE_UID]], false],
  ['a look-alike first, then the camera', [[CAMERA, 'other'], ['Other', DEVICE_UID], [CAMERA, DEVICE_UID]], true],
];

test('installed: the listed device with the exact name and the device UUID in any case', async () => {
  control.setMainBundlePath(appBundle());
  for (const [name, devices, installed] of listings) {
    control.clearCaptureDevices();
    for (const [localizedName, uniqueID] of devices) control.addCaptureDevice(localizedName, uniqueID);
    const status = await bridge.getStatus();
    assert.equal(status.installed, installed, name);
    assert.equal(status.sourceRegistered, installed, name);
    assert.equal(status.cameraStatus, installed ? 'active' : 'unknown', name);
  }
});

test('producer figures follow prepare, start, frames, stop and cleanup; queue figures are 0 while none is open', async () => {
  const camera = arrangeCamera({ consumer: 'onDemand' });
  const figures = async () => {
    const s = await bridge.getStatus();
    assert.equal(s.streaming, s.producerRunning);
    return [s.producerRunning, s.queueCount, s.queueCapacity, s.framesReceived, s.framesDropped];
  };
  bridge.cleanup();
  assert.deepEqual(await figures(), [false, 0, 0, 0, 0]);
  bridge.prepare(CONFIG);
  assert.deepEqual(await figures(), [false, 0, 1, 0, 0], 'open, not started');
  bridge.start(CONFIG);
  assert.deepEqual(await figures(), [true, 0, 1, 0, 0]);
  bridge.pushFrame(frame());
  assert.deepEqual(await figures(), [true, 1, 1, 1, 0]);
  bridge.pushFrame(frame());
  assert.deepEqual(await figures(), [true, 1, 1, 1, 1], 'one in flight, the second dropped');
  assert.ok(control.takeOne(camera.sink));
  assert.deepEqual(await figures(), [true, 0, 1, 1, 1]);
  bridge.stop();
  assert.deepEqual(await figures(), [false, 0, 1, 1, 1], 'stopped, still open');
  bridge.cleanup();
  assert.deepEqual(await figures(), [false, 0, 0, 1, 1], 'closed; the counters stay');
  bridge.start(CONFIG);
  assert.deepEqual(await figures(), [true, 0, 1, 0, 0], 'a new start counts afresh');
  bridge.cleanup();
});

const RECONNECT = `${CAMERA} restarted; call prepare() and start() to reconnect.`;
async function shown() {
  const s = await bridge.getStatus();
  return [s.producerRunning, s.streaming, s.reason];
}
function addCamera() {
  const device = control.addDevice(DEVICE_UID, CAMERA);
  const sink = control.addStream(device, SINK_NAME, 'input');
  control.setConsumerMode(sink, 'onDemand');
  return { device, sink };
}

// Each row: how the camera restarts under a running stream; answers the camera
// that came back.
const restarts = [
  ['its device leaves the list, then comes back as a new one', async (camera) => {
    control.removeDevice(camera.device);
    assert.deepEqual(await shown(), [false, false, RECONNECT], 'the device left the list');
    return addCamera();
  }],
  ['a new device carries its identifier while the old one is still listed', async () => addCamera()],
];

for (const [name, restart] of restarts) {
  test(`a camera that restarted (${name}): told to reconnect, and the advised calls make the status true`, async () => {
    control.setMainBundlePath(appBundle());
    const camera = arrangeCamera({ consumer: 'onDemand' });
    bridge.start(CONFIG);
    bridge.pushFrame(frame());
    assert.ok(control.takeOne(camera.sink));
    const back = await restart(camera);
    assert.deepEqual(await shown(), [false, false, RECONNECT]);
    // Known gone: dropped, not queued where nobody takes it.
    bridge.pushFrame(frame());
    const { framesReceived, framesDropped } = await bridge.getStatus();
    assert.deepEqual([framesReceived, framesDropped], [1, 1]);

    bridge.prepare(CONFIG);
    assert.equal(control.callbackRegistered(back.sink), true, 'prepare opened the camera that came back');
    assert.equal(control.callbackRegistered(camera.sink), false);
    bridge.start(CONFIG);
    assert.deepEqual(await shown(), [true, true, undefined]);
    bridge.pushFrame(frame());
    assert.ok(control.takeOne(back.sink));
    bridge.cleanup();
    assert.deepEqual(await shown(), [false, false, undefined]);
  });
}

// Each row: how a frame finds no room or is refused, and what pushFrame does.
const refusals = [
  ['the queue is full of another client\'s element', (camera) => assert.ok(control.enqueueForeign(camera.sink)),
    undefined],
  ['the enqueue is refused as full', () => control.failCall('CMSimpleQueueEnqueue', QUEUE_FULL, 1), undefined],
  ['the enqueue is refused otherwise', () => control.failCall('CMSimpleQueueEnqueue', -12771, 1), Error],
];

test('a full queue or a refused enqueue is no sign of a restart: the status stays true', async () => {
  control.setMainBundlePath(appBundle());
  for (const [name, arrange, thrown] of refusals) {
    const camera = arrangeCamera({ consumer: 'onDemand' });
    bridge.start(CONFIG);
    arrange(camera);
    if (thrown) {
      assert.throws(() => bridge.pushFrame(frame()), thrown, name);
    } else {
      assert.equal(bridge.pushFrame(frame()), undefined, name);
    }
    assert.deepEqual(await shown(), [true, true, undefined], name);
    control.takeOne(camera.sink);  // the other client's element, if any
    bridge.pushFrame(frame());
    assert.ok(control.takeOne(camera.sink), name);
    const { framesReceived, framesDropped } = await bridge.getStatus();
    assert.deepEqual([framesReceived, framesDropped], [1, 1], name);
  }
  bridge.cleanup();
});

// Each row: how discovery fails, and the message the promise rejects with.
const rejections = [
  ['a platform exception with a reason', ['platformException', 'Capture devices are unavailable.'],
    'Capture devices are unavailable.'],
  ['a platform exception with an empty reason', ['platformException', ''], 'macOS camera discovery failed.'],
  ['a platform exception without a reason', ['platformException', null], 'macOS camera discovery failed.'],
  ['a standard exception with a message', ['standardException', 'device list changed'], 'device list changed'],
  ['a standard exception with an empty message', ['standardException', ''], TEXT.discoveryFailed],
  ['an allocation failure', ['badAlloc', null], 'std::bad_alloc'],
  ['an exception of neither kind', ['unknownException', null], TEXT.discoveryFailed],
];

for (const [name, [kind, text], message] of rejections) {
  test(`getStatus rejects on ${name}, and the next query answers`, async () => {
    control.failDiscovery(kind, text, 1);
    await assert.rejects(bridge.getStatus(), (error) => {
      assert.equal(error.constructor, Error);
      assert.equal(error.message, message);
      assert.equal(error.code, undefined);
      return true;
    });
    assert.equal((await bridge.getStatus()).cameraStatus, 'unknown', 'no state changed');
  });
}

test('getStatus returns a promise at once; a slow discovery does not hold back a timer', async () => {
  control.delayDiscovery(500, 1);
  const order = [];
  const query = bridge.getStatus().then(() => order.push('status'));
  assert.ok(query instanceof Promise);
  setTimeout(() => order.push('timer'), 1);
  await query;
  assert.deepEqual(order, ['timer', 'status']);

  // A held discovery: the JavaScript thread keeps turning until it is released.
  control.holdDiscovery();
  let settled = false;
  const held = bridge.getStatus().finally(() => { settled = true; });
  await eventually(() => control.waitingDiscoveries() === 1, 'the discovery to wait');
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(settled, false);
  control.releaseDiscovery();
  assert.equal((await held).extensionResponsive, true);
});

test('the work is named "Kestro LiveCameraStatus"', async () => {
  const types = [];
  const hook = asyncHooks.createHook({ init(_id, type) { types.push(type); } }).enable();
  try {
    await bridge.getStatus();
  } finally {
    hook.disable();
  }
  assert.ok(types.includes('Kestro LiveCameraStatus'), types.join(', '));
});

test('fifty queries in flight while frames are pushed: each a consistent snapshot', async () => {
  const camera = arrangeCamera({ consumer: 'atOnce' });
  bridge.start(CONFIG);
  let pushes = 0;
  const queries = [];
  for (let i = 0; i < 50; i++) {
    queries.push(bridge.getStatus());
    for (let j = 0; j < 4; j++) {
      bridge.pushFrame(frame());
      pushes += 1;
    }
    if (i % 10 === 9) await new Promise((resolve) => setImmediate(resolve));
  }
  for (const status of await Promise.all(queries)) {
    assert.equal(status.producerRunning, true);
    assert.equal(status.queueCapacity, 1);
    assert.ok(status.queueCount === 0 || status.queueCount === 1, `queueCount ${status.queueCount}`);
    assert.ok(status.framesReceived + status.framesDropped <= pushes);
  }
  const last = await bridge.getStatus();
  assert.equal(last.framesReceived + last.framesDropped, pushes);
  assert.equal(last.framesReceived, control.enqueuedCount(camera.sink));
  bridge.cleanup();
});
