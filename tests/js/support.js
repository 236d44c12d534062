'use strict';
// Shared arrangement for the bridge's JavaScript tests: the addons from the
// build that scripts/test.sh used (KESTRO_BUILD_DIR, relative to the
// repository or absolute), a simulated camera, frames, and the checks that
// several test files make.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const buildDir = path.resolve(root, process.env.KESTRO_BUILD_DIR || 'build');
const bridgePath = path.join(buildDir, 'bridge', 'KestroCameraBridge.node');
const controlPath = path.join(buildDir, 'platform', 'KestroTestControl.node');
const control = require(controlPath);
// Through the package entry, as applications load it; it picks the same build.
const bridge = require(root);

// The device UUID both deliverables carry, read from the shared contract.
const contract = fs.readFileSync(path.join(root, 'extension', 'KestroStreamContract.h'), 'utf8');
const DEVICE_UID = /deviceIDText = "([0-9A-F-]{36})"/.exec(contract)[1];

const { WIDTH, HEIGHT, FPS, ROW_BYTES, FRAME_BYTES, CONFIG } = require(path.join(root, 'lib', 'videoFormat.js'));
const SINK_NAME = 'Kestro Camera Sink';
const CAMERA = 'Kestro Camera';
const QUEUE_FULL = -12773;

// Frames in the contract; `seed` varies the pixels.
function frameData(seed = 0) {
  const data = new ArrayBuffer(FRAME_BYTES);
  const words = new Uint32Array(data);
  for (let i = 0; i < words.length; i++) {
    words[i] = (Math.imul(i, 2654435761) ^ seed) >>> 0;
  }
  return data;
}
const sharedData = frameData(1);
function frame(overrides = {}) {
  return { width: WIDTH, height: HEIGHT, fps: FPS, timestampUs: 0, data: sharedData, ...overrides };
}

// A fresh system with the camera: a source stream and the sink in the input
// scope. The bridge is closed first so that nothing of an earlier test stays.
function arrangeCamera({ sinkScope = 'input', consumer = 'atOnce', extraStreams = [] } = {}) {
  bridge.cleanup();
  control.reset();
  const device = control.addDevice(DEVICE_UID, CAMERA);
  const source = control.addStream(device, CAMERA, 'output');
  const sink = control.addStream(device, SINK_NAME, sinkScope);
  for (const [name, scope] of extraStreams) {
    control.addStream(device, name, scope);
  }
  control.setConsumerMode(sink, consumer);
  return { device, source, sink, streams: 2 + extraStreams.length };
}

function diagnostics({ device = 0, stream = 0, count, capacity } = {}) {
  const queue = count === undefined ? ' queue=null' : ` count=${count} capacity=${capacity}`;
  return ` device=${device} stream=${stream}${queue}`;
}

function statusError(operation, status) {
  const bytes = [24, 16, 8, 0].map((shift) => (status >>> shift) & 0xff);
  const printable = bytes.every((b) => b >= 0x20 && b <= 0x7e);
  const chars = printable ? `, '${String.fromCharCode(...bytes)}'` : '';
  return `${operation} failed (OSStatus ${status}${chars}).`;
}

// The producer's frame counters, as the status query reports them.
async function counters(_camera) {
  const { framesReceived, framesDropped } = await bridge.getStatus();
  return { framesReceived, framesDropped };
}
// A test's own frames: camera.pushes tallies its push() calls since
// startCounting, for comparison with the counters.
function startCounting(camera) {
  camera.pushes = 0;
}
function push(camera, f = frame()) {
  camera.pushes += 1;
  return bridge.pushFrame(f);
}

// Closed: no bridge reference to any queue, no callback, nothing started.
function assertClosed(camera) {
  assert.equal(control.callbackRegistered(camera.sink), false, 'callback still registered');
  assert.equal(control.streamStarted(camera.sink), false, 'sink still started');
  assert.equal(control.liveObjects().SimpleQueue, camera.streams, 'the bridge still holds a queue');
}

function assertThrows(fn, type, message) {
  assert.throws(fn, (error) => {
    assert.equal(error.constructor, type, `${error.constructor.name}: ${error.message}`);
    assert.equal(error.message, message);
    assert.equal(error.code, undefined);
    return true;
  });
}

const FRAME_KINDS = ['String', 'Number', 'Dictionary', 'PixelBuffer', 'FormatDescription', 'SampleBuffer'];
function frameObjectCounts() {
  const live = control.liveObjects();
  return Object.fromEntries(FRAME_KINDS.map((kind) => [kind, live[kind]]));
}
// Every platform object of the frames is gone (the queues belong to the
// streams), or back to `baseline`.
function assertNoFrameObjects(baseline = undefined) {
  const live = frameObjectCounts();
  for (const kind of FRAME_KINDS) {
    const expected = baseline ? baseline[kind] : 0;
    assert.equal(live[kind], expected, `${kind} objects left: ${live[kind] - expected}`);
  }
}

module.exports = {
  assert,
  bridge,
  bridgePath,
  control,
  controlPath,
  DEVICE_UID,
  WIDTH,
  HEIGHT,
  ROW_BYTES,
  FRAME_BYTES,
  CONFIG,
  SINK_NAME,
  CAMERA,
  QUEUE_FULL,
  frame,
  frameData,
  arrangeCamera,
  diagnostics,
  statusError,
  counters,
  startCounting,
  push,
  assertClosed,
  assertThrows,
  assertNoFrameObjects,
  frameObjectCounts,
};
