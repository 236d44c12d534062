'use strict';
// Only our application writes into the camera: another program on the same
// machine that starts the sink first, unsigned or claiming our identifier
// under another team, is refused and takes nothing over.
const { describe, test, before, after } = require('node:test');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const {
  assert, bridge, buildDir, startCamera, Viewer, PatternProducer, killEverything, useRuntime, counters, seesEveryFrame,
  until, track, CONFIG, TIMEOUT,
} = require('./support');
const { WIDTH, HEIGHT, FPS, FRAME_BYTES } = require('../../lib/videoFormat.js');
const { assertOnlyMarkedStepsBack } = require('./frameTimes');

// Opens the camera as a stranger would and, if it may, writes grey frames for good.
const STRANGER = `
const bridge = require(process.argv[1]);
const config = ${JSON.stringify(CONFIG)};
const report = (what) => process.stdout.write(JSON.stringify(what) + '\\n');
try {
  bridge.prepare(config);
  bridge.start(config);
} catch (error) {
  report({ started: false, error: error.message });
  setInterval(() => {}, 1000);
  return;
}
report({ started: true });
const data = new Uint8Array(${FRAME_BYTES}).fill(0x7f).buffer;
setInterval(() => {
  try { bridge.pushFrame({ width: ${WIDTH}, height: ${HEIGHT}, fps: ${FPS}, timestampUs: 0, data }); } catch {}
}, 33);
`;

function stranger(runtime, name, info) {
  const app = path.join(runtime, 'Applications', `${name}.app`);
  if (info) {
    fs.mkdirSync(path.join(app, 'Contents'), { recursive: true });
    fs.writeFileSync(path.join(app, 'Contents', 'Info.plist'), '<?xml version="1.0" encoding="UTF-8"?>\n' +
      `<plist version="1.0">\n<dict>\n${Object.entries(info)
        .map(([key, value]) => `  <key>${key}</key>\n  <string>${value}</string>\n`).join('')}</dict>\n</plist>\n`);
  }
  const child = spawn(process.execPath, ['-e', `(function () {${STRANGER}})()`,
    path.join(buildDir, 'bridge', 'KestroCameraBridge.node')], {
    env: { ...process.env, KESTRO_STANDIN_MAIN_BUNDLE: `/Applications/${name}.app` },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  track(child, name);
  child.report = new Promise((resolve) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        resolve(JSON.parse(text.slice(0, text.indexOf('\n'))));
      }
    });
  });
  return child;
}

const strangers = [
  { name: 'Recorder', info: null },
  { name: 'Impostor', info: { CFBundleIdentifier: 'com.kestro.live', StandInTeamIdentifier: 'OTHERTEAM1' } },
];

describe('a stranger starting the sink first', { timeout: 4 * TIMEOUT }, () => {
  let runtime;
  after(killEverything);
  before(async () => {
    runtime = useRuntime();
    await startCamera();
  });

  for (const { name, info } of strangers) {
    test(`${name}: refused, and the application's frames reach the viewer`, async () => {
      const child = stranger(runtime, name, info);
      const report = await child.report;
      assert.equal(report.started, false, 'the stranger started the camera');

      const frameTimes = path.join(runtime, `frame-times-${Date.now()}`);
      const viewer = new Viewer(['--check-pattern', '--frame-times', frameTimes]);
      await viewer.started();
      bridge.start(CONFIG);
      const producer = new PatternProducer().start();
      await until(() => producer.pushes >= 45, { what: '45 frames pushed' });
      producer.stop();
      const { framesReceived, framesDropped } = await counters();
      assert.equal(framesReceived + framesDropped, producer.pushes);
      assert.ok(framesReceived > 0, `none of ${producer.pushes} frames taken`);
      // Ours, every one to a viewer that keeps up, and no frame of the stranger's.
      const { total } = await seesEveryFrame(viewer, framesReceived);
      assert.equal(total.producer, total.patternFrames, "the stranger's frames were shown");
      bridge.stop();
      const { summary } = await viewer.stop();
      // A first frame that waited behind a later black one steps back, marked.
      assert.equal(assertOnlyMarkedStepsBack(frameTimes).length, summary.timeStampsBackwards);
      child.kill('SIGTERM');
      await child.exited;
    });
  }
});
