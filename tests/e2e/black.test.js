'use strict';
// With no producer, a video program sees opaque black, and keeps seeing it.
// (Its rate, 30 a second, is a benchmark's figure: bench/e2e/cadence.bench.js.)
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

test('black frames only, on and on, every pixel 00 00 00 FF', { timeout: 3 * TIMEOUT }, async () => {
  const runtime = useRuntime();
  await startCamera();
  const snapshot = path.join(runtime, 'black.png');
  // Three seconds' worth, however long they take to come.
  const viewer = new Viewer(['--frames', '90', '--snapshot-black', snapshot]);
  assert.equal((await viewer.exit).code, 0, viewer.stderrText);
  const summary = viewer.events.find((event) => event.type === 'summary');
  assert.ok(summary, viewer.stderrText);
  assert.equal(summary.reason, 'frames');
  assert.equal(summary.frames, 90);
  assert.equal(summary.black, 90);
  assert.equal(summary.timeStampsBackwards, 0);

  const pixels = pngPixels(snapshot);
  assert.equal(pixels.length, 1280 * 720 * 4);
  const words = new Uint32Array(pixels.buffer, pixels.byteOffset, pixels.length / 4);
  assert.ok(words.every((word) => word === 0xff000000), 'a snapshot pixel is not opaque black');
});

test('a viewer frozen while more frames come than its queue holds says it fell behind', { timeout: 3 * TIMEOUT },
  async () => {
    useRuntime();
    await startCamera();
    const frozen = new Viewer([]);
    const watcher = new Viewer([]);
    await Promise.all([frozen.started(), watcher.started()]);
    frozen.child.kill('SIGSTOP');
    try {
      // Frames sent meanwhile, counted by the one that reads on: more than
      // the camera lends one reader, so more than its queue holds.
      await watcher.run('black', 40, 'black frames while the other is frozen');
    } finally {
      frozen.child.kill('SIGCONT');
    }
    const { total } = await frozen.tickWhere((w, tick) => tick.total.fromFullQueue > 0,
      'the frozen viewer to take a frame from a full queue');
    assert.equal(total.producer, 0);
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
