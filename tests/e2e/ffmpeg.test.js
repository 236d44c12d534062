'use strict';
// ffmpeg reads the viewer's raw frames; its blackdetect filter finds black,
// then the producer's frames, then black again, at the frames where the
// viewer saw the changes.
const { test, after } = require('node:test');
const { spawn } = require('node:child_process');
const {
  assert, bridge, startCamera, Viewer, PatternProducer, killEverything, useRuntime, track, foreignEnv, CONFIG, TIMEOUT,
} = require('./support');

after(killEverything);

const { WIDTH, HEIGHT, FPS } = require('../../lib/videoFormat.js');

function blackStretches(log) {
  return [...log.matchAll(/black_start:([\d.]+) black_end:([\d.]+)/g)].map((m) => [Number(m[1]), Number(m[2])]);
}

test('blackdetect finds the black and the producer stretches', { timeout: 10 * TIMEOUT }, async () => {
  useRuntime();
  await startCamera();
  const viewer = new Viewer(['--raw']);
  const ffmpeg = track(spawn('ffmpeg', ['-hide_banner', '-nostats', '-f', 'rawvideo', '-pixel_format', 'bgra',
    '-video_size', `${WIDTH}x${HEIGHT}`, '-framerate', String(FPS), '-i', '-',
    '-vf', 'blackdetect=d=0.5:pix_th=0.05', '-f', 'null', '-'],
  { stdio: ['pipe', 'ignore', 'pipe'], env: foreignEnv() }), 'ffmpeg');
  let log = '';
  ffmpeg.stderr.on('data', (chunk) => { log += chunk; });
  viewer.child.stdout.pipe(ffmpeg.stdin);

  // Each stretch lasts a number of frames the viewer saw, not a time: on a
  // slow build it takes longer and still holds what blackdetect needs. The
  // viewer reads only as fast as ffmpeg takes its frames, which on a busy
  // machine can be a few a second: each stretch may take that long.
  const frames = (count, what, from = 0) => viewer.waitFor((event) => event.type === 'tick' && count(event.total),
    { from, what, timeout: 3 * TIMEOUT });
  await viewer.started();
  await frames((total) => total.black >= FPS, 'a second of black');
  bridge.start(CONFIG);
  const producer = new PatternProducer().start();
  await frames((total) => total.producer >= 1.5 * FPS, 'a second and a half of producer frames');
  producer.stop();
  const from = viewer.mark();
  bridge.stop();
  const black = await viewer.waitFor((event) => event.type === 'change' && event.kind === 'black',
    { from, what: 'black after stop', timeout: 3 * TIMEOUT });
  await frames((total) => total.black + total.producer >= black.frame + FPS, 'a second of black again', from);

  const { code } = await viewer.stop();
  assert.equal(code, 0, viewer.stderrText);
  assert.equal((await ffmpeg.exited).code, 0, log);
  const changes = viewer.events.filter((event) => event.type === 'change');
  assert.deepEqual(changes.map((change) => change.kind), ['black', 'producer', 'black']);
  const [, producerFrom, blackAgainFrom] = changes.map((change) => change.frame / FPS);
  const summary = viewer.events.find((event) => event.type === 'summary');
  const end = (summary.black + summary.producer) / FPS;

  const stretches = blackStretches(log);
  assert.equal(stretches.length, 2, log);
  const [[firstStart, firstEnd], [secondStart, secondEnd]] = stretches;
  // Frame times, so exact to a frame or two whatever the machine's load.
  const near = (a, b, what) => assert.ok(Math.abs(a - b) <= 2 / FPS, `${what}: ${a} against ${b}`);
  near(firstStart, 0, 'first black starts');
  near(firstEnd, producerFrom, 'first black ends where producer frames begin');
  near(secondStart, blackAgainFrom, 'black returns');
  near(secondEnd, end, 'black lasts to the end');
  assert.ok(blackAgainFrom - producerFrom > 1, 'a producer stretch of more than a second');
});
