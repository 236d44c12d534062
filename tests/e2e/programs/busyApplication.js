'use strict';
// An application whose main thread is busy for part of every frame period
// (drawing, as real applications do) while it pushes the test pattern at
// 30 fps and reads the simulated camera back through the simulator module.
// Prints one JSON line: what it pushed, what the camera took, and each frame
// the reader delivered (kind, sequence number, frames dropped just before it).
//
//   node busyApplication.js BUSY_MS FRAMES
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');

const root = path.resolve(__dirname, '..', '..', '..');
const { startCamera } = require(path.join(root, 'lib', 'simulator.js'));
const pattern = require(path.join(root, 'tools', 'testPattern.js'));

const CONFIG = { width: 1280, height: 720, fps: 30, pixelFormat: 'bgra' };
const PERIOD_MS = 1000 / 30;
// Black frames read after the producer's last, so that the stream after the stop is in view.
const BLACK_AFTER = 5;

function busy(ms) {
  const until = performance.now() + ms;
  while (performance.now() < until) {
    // the application's drawing
  }
}

async function main() {
  const [busyMs, count] = process.argv.slice(2).map(Number);
  const camera = await startCamera();
  Object.assign(process.env, camera.env);
  const bridge = require(root);
  const reader = await camera.openReader();
  const seen = [];
  let blackAfter = 0;
  let pushing = true;
  const reading = (async () => {
    for await (const frame of reader) {
      seen.push({ kind: frame.kind, sequenceNumber: frame.sequenceNumber, droppedBefore: frame.droppedBefore,
        number: frame.kind === 'producer' ? pattern.readNumber?.(frame.data) : undefined });
      if (!pushing && frame.kind === 'black' && seen.some((f) => f.kind === 'producer') && ++blackAfter >= BLACK_AFTER) {
        return reader.dropped;
      }
    }
    return reader.dropped;
  })();
  try {
    await reader.read({ timeoutMs: 20000 }).then((frame) => seen.push({ kind: frame.kind,
      sequenceNumber: frame.sequenceNumber, droppedBefore: frame.droppedBefore }));
    bridge.prepare(CONFIG);
    bridge.start(CONFIG);
    const frames = Array.from({ length: 2 }, (_, i) => pattern.drawPattern(i));
    const began = performance.now();
    for (let n = 0; n < count; n++) {
      busy(busyMs);
      const data = frames[n % 2];
      pattern.stampNumber(data, n);
      bridge.pushFrame({ width: 1280, height: 720, fps: 30, timestampUs: 0, data });
      await sleep(Math.max(0, began + (n + 1) * PERIOD_MS - performance.now()));
    }
    await sleep(200);
    const status = await bridge.getStatus();
    bridge.stop();
    pushing = false;
    const dropped = await reading;
    bridge.cleanup();
    process.stdout.write(`${JSON.stringify({ pushed: count, taken: status.framesReceived,
      bridgeDropped: status.framesDropped, dropped, seen })}\n`);
  } finally {
    await camera.stop();
  }
}

main().catch((error) => {
  console.error(`busy application: ${error.stack}`);
  process.exitCode = 1;
});
