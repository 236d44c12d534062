'use strict';
// Two processes of our application write into the camera: the sink loop
// follows the one that still streams, and time stamps go backwards only by a
// jump the camera marks, where it switches.
const { describe, test, before, after } = require('node:test');
const { spawn } = require('node:child_process');
const path = require('node:path');
const {
  assert, bridge, buildDir, startCamera, Viewer, PatternProducer, killEverything, useRuntime, counters, until,
  track, CONFIG, TIMEOUT,
} = require('./support');
const { WIDTH, HEIGHT, FPS, FRAME_BYTES } = require('../../lib/videoFormat.js');
const { assertOnlyMarkedStepsBack } = require('./frameTimes');

// Another process of the application: writes grey frames for `ms`, then stops the sink.
const OTHER = `
const bridge = require(process.argv[1]);
const ms = Number(process.argv[2]);
const config = ${JSON.stringify(CONFIG)};
const report = (what) => process.stdout.write(JSON.stringify(what) + '\\n');
bridge.prepare(config);
bridge.start(config);
report({ started: true });
const data = new Uint8Array(${FRAME_BYTES}).fill(0x7f).buffer;
const timer = setInterval(() => {
  try { bridge.pushFrame({ width: ${WIDTH}, height: ${HEIGHT}, fps: ${FPS}, timestampUs: 0, data }); } catch {}
}, 33);
setTimeout(() => {
  clearInterval(timer);
  bridge.stop();
  report({ stopped: true });
  setInterval(() => {}, 1000);
}, ms);
`;

function otherProducer(ms) {
  const child = spawn(process.execPath, ['-e', OTHER, path.join(buildDir, 'bridge', 'KestroCameraBridge.node'), String(ms)],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  track(child, 'other producer');
  const reports = [];
  child.stdout.on('data', (chunk) => {
    for (const line of String(chunk).split('\n').filter(Boolean)) {
      reports.push(JSON.parse(line));
    }
  });
  child.reported = (key) => until(() => reports.some((r) => r[key]), { what: `the other producer ${key}` });
  return child;
}

describe('two producers', { timeout: 4 * TIMEOUT }, () => {
  let runtime;
  after(killEverything);
  before(async () => {
    runtime = useRuntime();
    await startCamera();
  });

  test('the first stops while the second streams: the second\'s frames are consumed', async () => {
    const frameTimes = path.join(runtime, 'frame-times');
    const viewer = new Viewer(['--check-pattern', '--frame-times', frameTimes]);
    await viewer.started();
    const other = otherProducer(1500);
    await other.reported('started');
    bridge.start(CONFIG);
    const producer = new PatternProducer().start();
    await other.reported('stopped');
    // From a tick that counts ours after the other stopped: a second's worth
    // more of them, and no black frame.
    const at = viewer.mark();
    const ours = viewer.lastTick?.total.patternFrames ?? 0;
    const first = await viewer.tickWhere((w, tick) => tick.total.patternFrames > ours, 'our frames', at);
    const { tick: { total } } = await viewer.run('pattern', 30, 'our frames after the other stopped',
      viewer.events.indexOf(first) + 1);
    producer.stop();
    assert.equal(total.patternMismatches, 0);
    assert.equal(total.outOfOrder, 0);
    const { framesReceived, framesDropped } = await counters();
    assert.equal(framesReceived + framesDropped, producer.pushes);
    bridge.stop();
    const { summary } = await viewer.stop();
    // At the switch, frames of ours that waited while the other streamed may be
    // older than the frame before them by more than a frame period: they keep
    // their own time, marked as a time discontinuity. Never a smaller step
    // back, which video programs would drop unmarked.
    assert.equal(assertOnlyMarkedStepsBack(frameTimes).length, summary.timeStampsBackwards);
    other.kill('SIGTERM');
    await other.exited;
  });
});
