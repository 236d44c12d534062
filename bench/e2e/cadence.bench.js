'use strict';
// The rates a video program sees, which the end-to-end tests do not assert
// (they count frames, so they hold on a busy machine too):
//   black     no producer: black frames a second at the viewer (goal 30, at least 29)
//   producer  a producer at 30 fps: producer frames a second at the viewer (goal at least 29)
//   stays     two viewers, one killed halfway: the rate of the one that stays, after (goal at least 29)
// Each over --seconds (10 by default); the longest gap between frames beside it.
// A missed goal prints "missed" and the exit status stays 0; only a run that
// could not measure exits non-zero. Run it beside scripts/load.sh to see a busy machine's:
//   KESTRO_BUILD_DIR=build node bench/e2e/cadence.bench.js [--seconds S]
const path = require('node:path');
const { parseArgs } = require('node:util');
const { setTimeout: sleep } = require('node:timers/promises');

const { values: options } = parseArgs({ options: { seconds: { type: 'string', default: '10' } } });
const SECONDS = Number(options.seconds);
if (!(SECONDS >= 2)) {
  console.error('usage: cadence.bench.js [--seconds S] (S at least 2)');
  process.exit(64);
}

const { root, buildDir, bridge, startCamera, shutdown } = require('./roadProcesses').roadProcesses('kestro-cadence-');
const { ViewerProcess } = require(path.join(root, 'tools', 'viewerProcess.js'));
const pattern = require(path.join(root, 'tools', 'testPattern.js'));
const VIEWER = path.join(buildDir, 'tools', 'kestro-viewer');
const { CONFIG, WIDTH, HEIGHT, FPS } = require(path.join(root, 'lib', 'videoFormat.js'));
const GOAL_FPS = 29;

function viewer() {
  return new ViewerProcess(VIEWER, ['--wait-for-camera', '20'], { timeout: 20000 });
}

// Frames of `kind` a second over the ticks of the next `seconds`, and the longest gap.
async function rate(v, kind, seconds) {
  const from = v.mark();
  const first = await v.tickWhere(() => true, 'a tick');
  const last = await v.tickWhere((w, tick) => tick.second >= first.second + seconds, 'the last tick', from);
  const ticks = v.events.slice(v.events.indexOf(first) + 1, v.events.indexOf(last) + 1)
    .filter((e) => e.type === 'tick');
  const frames = last.total[kind] - first.total[kind];
  return { fps: frames / (last.second - first.second), gapMs: Math.max(...ticks.map((t) => t.window.longestGapMs)) };
}

function report(name, { fps, gapMs }) {
  const verdict = fps >= GOAL_FPS ? 'met' : 'missed';
  console.log(`${name.padEnd(9)} ${fps.toFixed(2)} frames/s (goal >= ${GOAL_FPS}: ${verdict}), ` +
    `longest gap ${gapMs.toFixed(1)} ms`);
}

function pushAt30() {
  let next = 1;
  let stopped = false;
  const began = performance.now();
  const tick = () => {
    if (stopped) {
      return;
    }
    bridge.pushFrame({ width: WIDTH, height: HEIGHT, fps: FPS, timestampUs: 0, data: pattern.drawPattern(next) });
    next += 1;
    setTimeout(tick, Math.max(0, began + (next - 1) * (1000 / 30) - performance.now()));
  };
  tick();
  return () => { stopped = true; };
}

async function main() {
  await startCamera();
  const first = viewer();
  await first.started();
  report('black', await rate(first, 'black', SECONDS));

  bridge.prepare(CONFIG);
  bridge.start(CONFIG);
  const stop = pushAt30();
  try {
    await first.waitFor((e) => e.type === 'change' && e.kind === 'producer', { what: 'producer frames' });
    report('producer', await rate(first, 'producer', SECONDS));
    const second = viewer();
    await second.started();
    await sleep(SECONDS * 500);
    second.child.kill('SIGKILL');
    await second.exit;
    report('stays', await rate(first, 'producer', SECONDS));
  } finally {
    stop();
    await first.stop();
  }
}

main().then(() => shutdown(), async (error) => {
  console.error(`cadence.bench: ${error.message}`);
  await shutdown();
  process.exitCode = 1;
});
