'use strict';
// With no producer, a video program sees opaque black at 30 fps.
const { test, after } = require('node:test');
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const {
  assert, startCamera, Viewer, killEverything, useRuntime, foreignEnv, childEnv, VIEWER, TIMEOUT,
} = require('./support');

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

test('a snapshot is reported saved only once written; one asked for that never came is a warning',
  { timeout: 3 * TIMEOUT }, async () => {
    const runtime = useRuntime();
    await startCamera();
    const unwritable = path.join(runtime, 'no-such-folder', 'black.png');
    const never = path.join(runtime, 'producer.png');
    const viewer = new Viewer(['--frames', '10', '--snapshot-black', unwritable, '--snapshot-producer', never]);
    assert.equal((await viewer.exit).code, 1, viewer.stderrText);
    assert.deepEqual(viewer.events.filter((event) => event.type === 'snapshot'), []);
    assert.deepEqual(viewer.events.find((event) => event.type === 'summary').snapshots, { producer: null, black: null });
    assert.match(viewer.stderrText, /no-such-folder/);
    assert.match(viewer.stderrText, /warning: no producer frame came, so .*producer\.png was not written/);
  });

test('--quiet prints no reports; --raw refuses a terminal', { timeout: 3 * TIMEOUT }, async () => {
  useRuntime();
  await startCamera();
  const quiet = spawnSync(VIEWER, ['--quiet', '--frames', '5', '--wait-for-camera', '10'],
    { encoding: 'utf8', env: childEnv(), timeout: TIMEOUT });
  assert.equal(quiet.status, 0, quiet.stderr);
  assert.equal(quiet.stdout, '');
  // script(1) gives the viewer a terminal as standard output; it is no
  // program of ours, so it runs without the sanitizer runtimes.
  const raw = spawnSync('script', ['-qec', `'${VIEWER}' --raw --frames 1`, '/dev/null'],
    { encoding: 'utf8', env: foreignEnv(), timeout: TIMEOUT });
  assert.equal(raw.status, 64, raw.stdout);
  assert.match(raw.stdout, /--raw writes binary frames to standard output: .*not a terminal/);
});
