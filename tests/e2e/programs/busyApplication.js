'use strict';
// An application whose main thread is busy for part of every frame period
// (drawing, as real applications do) while it pushes the test pattern at
// 30 fps and reads the simulated camera back through the simulator module.
// Prints one JSON line: what the camera took, what the reader counted as
// dropped, and each frame it delivered (kind, pattern number, the camera's
// sequence number, the frames dropped just before it).
//
//   node busyApplication.js --busy MS --frames N [--max-queued N]
//        [--stall-reader-at FRAME --stall-ms MS]   the main thread reads nothing for that long
//        [--freeze-viewer-at FRAME --stall-ms MS]  the reader's video program is stopped that long
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');
const { parseArgs } = require('node:util');

const root = path.resolve(__dirname, '..', '..', '..');
const { startCamera } = require(path.join(root, 'lib', 'simulator.js'));
const pattern = require(path.join(root, 'tools', 'testPattern.js'));

const { CONFIG, WIDTH, HEIGHT, FPS } = require(path.join(root, 'lib', 'videoFormat.js'));
const PERIOD_MS = 1000 / 30;
// Black frames read after the producer's last: the stream after the stop is in view.
const BLACK_AFTER = 5;

function busy(ms) {
  const until = performance.now() + ms;
  while (performance.now() < until) {
    // the application's drawing
  }
}

const { values } = parseArgs({
  options: {
    busy: { type: 'string', default: '15' },
    frames: { type: 'string', default: '90' },
    'max-queued': { type: 'string', default: '30' },
    'stall-reader-at': { type: 'string', default: '-1' },
    'freeze-viewer-at': { type: 'string', default: '-1' },
    'stall-ms': { type: 'string', default: '0' },
  },
});
const [busyMs, count, maxQueued, stallReaderAt, freezeViewerAt, stallMs] = [values.busy, values.frames,
  values['max-queued'], values['stall-reader-at'], values['freeze-viewer-at'], values['stall-ms']].map(Number);

async function main() {
  const camera = await startCamera();
  Object.assign(process.env, camera.env);
  const bridge = require(root);
  const reader = await camera.openReader({ maxQueued });
  const seen = [];
  const note = (frame) => seen.push({ kind: frame.kind, sequenceNumber: frame.sequenceNumber,
    droppedBefore: frame.droppedBefore, number: frame.kind === 'producer' ? pattern.readNumber(frame.data) : null });
  let pushing = true;
  try {
    note(await reader.read({ timeoutMs: 20000 }));
    const reading = (async () => {
      let blackAfter = 0;
      for await (const frame of reader) {
        note(frame);
        if (!pushing && frame.kind === 'black' && seen.some((f) => f.kind === 'producer') &&
            ++blackAfter >= BLACK_AFTER) {
          return reader.dropped;
        }
      }
      throw new Error(`the reader ended: ${reader.stderrText}`);
    })();
    bridge.prepare(CONFIG);
    bridge.start(CONFIG);
    const frames = [pattern.drawPattern(0), pattern.drawPattern(1)];
    let began = performance.now();
    for (let n = 0; n < count; n++) {
      if (n === stallReaderAt) {
        // Frames (black ones, after a while) keep coming while the main thread reads nothing.
        busy(stallMs);
        began += stallMs;
      }
      if (n === freezeViewerAt) {
        process.kill(reader.child.pid, 'SIGSTOP');
        setTimeout(() => process.kill(reader.child.pid, 'SIGCONT'), stallMs);
      }
      busy(busyMs);
      const data = frames[n % 2];
      pattern.stampNumber(data, n);
      bridge.pushFrame({ width: WIDTH, height: HEIGHT, fps: FPS, timestampUs: 0, data });
      await sleep(Math.max(0, began + (n + 1) * PERIOD_MS - performance.now()));
    }
    // A frame the camera took may still be on its way on a busy machine: a
    // stop would end it there, taken and never sent.
    let status;
    const deadline = Date.now() + 3000;
    do {
      await sleep(100);
      status = await bridge.getStatus();
    } while (seen.filter((f) => f.kind === 'producer').length + reader.dropped < status.framesReceived &&
             Date.now() < deadline);
    bridge.stop();
    pushing = false;
    const dropped = await reading;
    bridge.cleanup();
    process.stdout.write(`${JSON.stringify({ taken: status.framesReceived, bridgeDropped: status.framesDropped,
      dropped, seen })}\n`);
  } finally {
    await camera.stop();
  }
}

main().catch((error) => {
  console.error(`busy application: ${error.stack}`);
  process.exitCode = 1;
});
