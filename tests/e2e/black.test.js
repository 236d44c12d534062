'use strict';
// With no producer, a video program sees opaque black at 30 fps.
const { test, after } = require('node:test');
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { assert, startCamera, Viewer, killEverything, useRuntime, foreignEnv, TIMEOUT } = require('./support');

after(killEverything);

// The snapshot's pixels as BGRA, decoded by ffmpeg.
function pngPixels(file) {
  const decoded = spawnSync('ffmpeg', ['-v', 'error', '-i', file, '-f', 'rawvideo', '-pix_fmt', 'bgra', '-'],
    { maxBuffer: 8 << 20, env: foreignEnv() });
  assert.equal(decoded.status, 0, String(decoded.stderr));
  return decoded.stdout;
}

test('black frames at 30 fps, every pixel 00 00 00 FF', { timeout: 3 * TIMEOUT }, async () => {
  const runtime = useRuntime();
  await startCamera();
  const snapshot = path.join(runtime, 'black.png');
  const viewer = new Viewer(['--duration', '5', '--snapshot-black', snapshot]);
  assert.equal((await viewer.exit).code, 0, viewer.stderrText);
  const summary = viewer.events.find((event) => event.type === 'summary');
  assert.ok(summary, viewer.stderrText);
  assert.equal(summary.producer, 0);
  assert.equal(summary.malformed, 0);
  assert.equal(summary.black, summary.frames);

  // Count over the last three whole seconds; the first one holds the start.
  const windows = viewer.ticks.slice(1, 4).map((tick) => tick.window);
  assert.equal(windows.length, 3);
  const frames = windows.reduce((sum, window) => sum + window.frames, 0);
  assert.ok(frames >= 60 && frames <= 110, `${frames} frames in 3 s`);

  const pixels = pngPixels(snapshot);
  assert.equal(pixels.length, 1280 * 720 * 4);
  const words = new Uint32Array(pixels.buffer, pixels.byteOffset, pixels.length / 4);
  assert.ok(words.every((word) => word === 0xff000000), 'a snapshot pixel is not opaque black');
});
