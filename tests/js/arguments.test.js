'use strict';
// Argument checks of prepare, start and pushFrame: errors of the right class
// and message, and a failed check never touches the connection.
const { test, beforeEach } = require('node:test');
const {
  assert, bridge, control, CONFIG, FRAME_BYTES, CAMERA, arrangeCamera, frame, assertThrows, counters, startCounting,
  push,
} = require('./support');

const ONE_OBJECT = 'Expected one configuration object.';
const INCOMPLETE = 'Camera configuration is incomplete.';
const OUT_OF_CONTRACT = `${CAMERA} requires 1280x720 BGRA at 30 fps.`;
const FRAME_INCOMPLETE = 'Frame is missing width, height, fps, timestampUs, or data.';
const NOT_ARRAY_BUFFER = 'Frame data must be an ArrayBuffer.';

let camera;
beforeEach(() => {
  camera = arrangeCamera();
});

test('prepare, start and pushFrame want exactly one object', () => {
  const calls = [[], [CONFIG, CONFIG], [null], ['bgra'], [1280], [undefined], [() => CONFIG], [true]];
  for (const name of ['prepare', 'start', 'pushFrame']) {
    for (const args of calls) {
      assertThrows(() => bridge[name](...args), TypeError, ONE_OBJECT);
    }
    // An array is an object: it passes this check and fails the next one.
    assert.throws(() => bridge[name]([]), (e) => e instanceof TypeError && e.message !== ONE_OBJECT);
  }
});

test('configuration check: BGRA words in any case pass, other values are out of the contract', () => {
  const accepted = ['BGRA', 'bgra', 'bGrA', 'bgra8', 'BGRA8', 'Bgra8'];
  for (const pixelFormat of accepted) {
    bridge.prepare({ ...CONFIG, pixelFormat });
  }
  // Inherited keys count as present.
  bridge.prepare(Object.create(CONFIG));
  const outOfContract = [
    { pixelFormat: 'rgba' }, { pixelFormat: '' }, { pixelFormat: 'bgra ' }, { fps: 60 }, { width: 1920 },
    { height: 1080 }, { width: 0 },
  ];
  for (const change of outOfContract) {
    assertThrows(() => bridge.prepare({ ...CONFIG, ...change }), RangeError, OUT_OF_CONTRACT);
    assertThrows(() => bridge.start({ ...CONFIG, ...change }), RangeError, OUT_OF_CONTRACT);
  }
  const { pixelFormat, ...withoutFormat } = CONFIG;
  const incomplete = [
    { ...CONFIG, width: '1280' }, withoutFormat, { ...CONFIG, pixelFormat: 7 }, { ...CONFIG, fps: undefined },
    { ...CONFIG, height: 720n }, { ...CONFIG, width: null }, [],
  ];
  assert.equal(pixelFormat, 'bgra');
  for (const config of incomplete) {
    assertThrows(() => bridge.prepare(config), TypeError, INCOMPLETE);
    assertThrows(() => bridge.start(config), TypeError, INCOMPLETE);
  }
});

test('host conversions apply: a fractional width converts before the comparison', () => {
  bridge.prepare({ ...CONFIG, width: 1280.5 });
  assertThrows(() => bridge.prepare({ ...CONFIG, width: -1280 }), RangeError, OUT_OF_CONTRACT);
});

test('throwing getters and Proxy traps become the specified errors', () => {
  const throwing = { ...CONFIG };
  Object.defineProperty(throwing, 'fps', { get() { throw new Error('getter'); }, enumerable: true });
  assertThrows(() => bridge.prepare(throwing), TypeError, INCOMPLETE);
  const trap = new Proxy(CONFIG, { has() { throw new RangeError('trap'); } });
  assertThrows(() => bridge.start(trap), TypeError, INCOMPLETE);
  const frameTrap = new Proxy(frame(), { get(target, key) { if (key === 'data') throw new Error('x'); return target[key]; } });
  assertThrows(() => bridge.pushFrame(frameTrap), TypeError, FRAME_INCOMPLETE);
});

test('frame check: every key is needed, and the data must be an ArrayBuffer', () => {
  for (const key of ['width', 'height', 'fps', 'timestampUs', 'data']) {
    const f = frame();
    delete f[key];
    assertThrows(() => bridge.pushFrame(f), TypeError, FRAME_INCOMPLETE);
  }
  assertThrows(() => bridge.pushFrame(frame({ timestampUs: '0' })), TypeError, FRAME_INCOMPLETE);
  assertThrows(() => bridge.pushFrame(frame({ width: '1280' })), TypeError, FRAME_INCOMPLETE);
  const buffer = new ArrayBuffer(FRAME_BYTES);
  const views = [new Uint8Array(buffer), Buffer.from(buffer), new DataView(buffer), new SharedArrayBuffer(FRAME_BYTES),
    'pixels', null, undefined, {}];
  for (const data of views) {
    assertThrows(() => bridge.pushFrame(frame({ data })), TypeError, NOT_ARRAY_BUFFER);
  }
});

test('a failed check changes nothing: a running stream keeps running and nothing is counted', async () => {
  bridge.start(CONFIG);
  startCounting(camera);
  assertThrows(() => bridge.start({ ...CONFIG, fps: 60 }), RangeError, OUT_OF_CONTRACT);
  assertThrows(() => bridge.prepare({ ...CONFIG, width: 'x' }), TypeError, INCOMPLETE);
  assertThrows(() => bridge.pushFrame(frame({ data: new Uint8Array(4) })), TypeError, NOT_ARRAY_BUFFER);
  assert.equal(control.streamStarted(camera.sink), true);
  push(camera);
  assert.ok(control.waitForTaken(camera.sink, 1, 10000));
  assert.deepEqual(await counters(camera), { framesReceived: 1, framesDropped: 0 });
});
