'use strict';
// pushFrame of an accepted frame, with the consumer taking each sample at
// once, against a plain copy of the same 3,686,400 bytes measured in the same
// run (a native memcpy and Buffer.prototype.copy). Goal: median <= 1.5x.
//   KESTRO_BUILD_DIR=build node bench/bridge/pushFrame.bench.js [iterations]
const path = require('node:path');
const fs = require('node:fs');

const root = path.resolve(__dirname, '..', '..');
const buildDir = path.resolve(root, process.env.KESTRO_BUILD_DIR || 'build');
const control = require(path.join(buildDir, 'platform', 'KestroTestControl.node'));
const bridge = require(path.join(buildDir, 'bridge', 'KestroCameraBridge.node'));
const contract = fs.readFileSync(path.join(root, 'extension', 'KestroStreamContract.h'), 'utf8');
const deviceUID = /deviceIDText = "([0-9A-F-]{36})"/.exec(contract)[1];

const { CONFIG: config, WIDTH, HEIGHT, FPS, FRAME_BYTES } = require(path.join(root, 'lib', 'videoFormat.js'));
const iterations = Number(process.argv[2] || 400);
const warmup = 30;

control.reset();
const device = control.addDevice(deviceUID, 'Kestro Camera');
const sink = control.addStream(device, 'Kestro Camera Sink', 'input');
control.setConsumerMode(sink, 'atOnce');
bridge.start(config);

const data = new ArrayBuffer(FRAME_BYTES);
new Uint32Array(data).forEach((_, i, words) => { words[i] = Math.imul(i, 2654435761) >>> 0; });
const frame = { width: WIDTH, height: HEIGHT, fps: FPS, timestampUs: 0, data };
const source = Buffer.from(data);
const destination = Buffer.alloc(FRAME_BYTES);

function time(fn) {
  const start = process.hrtime.bigint();
  fn();
  return Number(process.hrtime.bigint() - start);
}

const samples = { pushFrame: [], memcpy: [], bufferCopy: [] };
let accepted = 0;
for (let i = 0; i < warmup + iterations; i++) {
  // The previous sample is taken first, so this frame is accepted, not dropped.
  if (!control.waitForTaken(sink, accepted, 10000)) {
    throw new Error('the consumer did not take the previous sample');
  }
  const push = time(() => bridge.pushFrame(frame));
  if (control.enqueuedCount(sink) !== accepted + 1) {
    throw new Error('a frame was dropped');
  }
  accepted += 1;
  const native = time(() => control.memcpy(destination, source));
  const copy = time(() => source.copy(destination));
  if (i >= warmup) {
    samples.pushFrame.push(push);
    samples.memcpy.push(native);
    samples.bufferCopy.push(copy);
  }
}
bridge.cleanup();

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
const ms = (ns) => (ns / 1e6).toFixed(3);
const push = median(samples.pushFrame);
const native = median(samples.memcpy);
const copy = median(samples.bufferCopy);
console.log(`iterations: ${iterations} (after ${warmup} warm-up), frame ${FRAME_BYTES} bytes`);
console.log(`pushFrame (accepted)   median ${ms(push)} ms`);
console.log(`native memcpy          median ${ms(native)} ms   pushFrame/memcpy      ${(push / native).toFixed(2)}x`);
console.log(`Buffer.prototype.copy  median ${ms(copy)} ms   pushFrame/Buffer.copy ${(push / copy).toFixed(2)}x`);
const goal = push <= 1.5 * Math.min(native, copy);
// A missed goal is a figure, not a failure: printed, and the exit status stays 0.
console.log(goal ? 'median <= 1.5x a plain copy: met' : 'median <= 1.5x a plain copy: missed');
