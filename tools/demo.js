'use strict';
// The whole road on this machine: a simulated "Kestro Live.app" that carries
// the camera extension, the real bridge in this Node process, and the viewer
// as a video program in a process of its own.
//   install -> follow getStatus to "active" -> viewer sees black -> prepare,
//   start, push an animated test pattern -> stop, black again -> cleanup,
//   uninstall -> summary with a producer and a black snapshot.
// Every process it starts is ended again, also on Ctrl-C or failure; the exit
// status is 0 only when the road worked.
//   KESTRO_BUILD_DIR=build node tools/demo.js [--seconds N] [--out DIR]
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const pattern = require('./testPattern.js');
const { APP_PATH, makeApplicationBundle } = require('./appBundle.js');
const { ViewerProcess } = require('./viewerProcess.js');
const { enterMachine, onStopSignal } = require('../lib/simulator/machine.js');
const { killPublished } = require('../lib/simulator/extensionProcess.js');
const { until } = require('../lib/simulator/until.js');
const { demoOptions } = require('./demoOptions.js');
const { fit, pushLine, viewerLine } = require('./demoLines.js');

const root = path.resolve(__dirname, '..');
const buildDir = path.resolve(root, process.env.KESTRO_BUILD_DIR || 'build');
const EXTENSION = path.join(buildDir, 'extension', 'KestroLiveCameraExtension');
const VIEWER = path.join(buildDir, 'tools', 'kestro-viewer');
const { CONFIG, WIDTH, HEIGHT, FPS } = require('../lib/videoFormat.js');
const STEP_TIMEOUT_MS = 20000;

const live = process.stdout.isTTY;
let lastKey;
// A line that rewrites itself on a terminal, cut to its width so that it never
// wraps; elsewhere a line each time `key` changes.
function liveLine(text, key = text) {
  if (live) {
    process.stdout.write(`\r${fit(text, process.stdout.columns)}\x1b[K`);
  } else if (key !== lastKey) {
    process.stdout.write(`${text}\n`);
  }
  lastKey = key;
}
function endLiveLine() {
  if (live) {
    process.stdout.write('\n');
  }
}
function say(text) {
  process.stdout.write(`${text}\n`);
}

class RoadError extends Error {}
let interrupted = false;

async function main() {
  const { seconds, out } = demoOptions();
  for (const program of [EXTENSION, VIEWER, path.join(buildDir, 'bridge', 'KestroCameraBridge.node')]) {
    if (!fs.existsSync(program)) {
      throw new RoadError(`${program} is missing: run ./scripts/demo.sh, which builds it`);
    }
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kestro-demo-'));
  const runtime = path.join(work, 'runtime');
  fs.mkdirSync(runtime, { mode: 0o700 });
  const snapshots = out ? path.resolve(out) : work;
  try {
    fs.mkdirSync(snapshots, { recursive: true });
  } catch (error) {
    fs.rmSync(work, { recursive: true, force: true });
    throw new RoadError(`--out: cannot make the folder ${snapshots}: ${error.message}`);
  }
  const producerPng = path.join(snapshots, 'producer.png');
  const blackPng = path.join(snapshots, 'black.png');
  for (const file of [producerPng, blackPng]) {
    fs.rmSync(file, { force: true });
  }

  enterMachine(runtime);
  const bridge = require(path.join(buildDir, 'bridge', 'KestroCameraBridge.node'));

  const state = { bridge, runtime, viewer: null, producer: null, installed: false, snapshotsNamed: false };
  const shutdown = async () => {
    clearTimeout(state.producer);
    bridge.cleanup();
    if (state.viewer) {
      await state.viewer.stop('SIGTERM', 3000);
    }
    if (state.installed) {
      bridge.uninstall();
      await waitFor(bridge, (s) => !s.installed, 5000).catch(() => {});
    }
    killPublished(runtime, EXTENSION);
    fs.rmSync(runtime, { recursive: true, force: true });
    // The work folder stays only for snapshots that the summary named; a road
    // cut short by a signal or a failure told no one where they are.
    if (out || !state.snapshotsNamed) {
      fs.rmSync(work, { recursive: true, force: true });
    }
  };
  const onSignal = (signal) => {
    if (interrupted) {
      return;
    }
    interrupted = true;
    endLiveLine();
    say(`\n${signal}: stopping and cleaning up`);
    shutdown().finally(() => process.exit(128 + os.constants.signals[signal]));
  };
  onStopSignal(onSignal);

  try {
    return await road({ state, seconds, runtime, producerPng, blackPng });
  } catch (error) {
    endLiveLine();
    const log = path.join(runtime, 'logs', 'com.kestro.live.camera-extension.log');
    if (fs.existsSync(log) && fs.statSync(log).size > 0) {
      say(`The extension's log:\n${fs.readFileSync(log, 'utf8').trim()}`);
    }
    throw error;
  } finally {
    if (!interrupted) {
      await shutdown();
    }
  }
}

async function waitFor(bridge, done, timeout = STEP_TIMEOUT_MS, show = () => {}) {
  const began = Date.now();
  let last;
  const status = await until(async () => {
    last = await bridge.getStatus();
    show(last, (Date.now() - began) / 1000);
    if (last.cameraStatus === 'error' && !done(last)) {
      throw new RoadError(`the system reports an error: ${last.reason || 'no reason given'}`);
    }
    return done(last) ? last : null;
  }, {
    timeout,
    timedOut: () => new RoadError(`still "${last.cameraStatus}" after ${timeout / 1000} s` +
      (last.reason ? `: ${last.reason}` : '')),
  });
  return { status, seconds: (Date.now() - began) / 1000 };
}

// The viewer as a video program; its failures end the road with its message.
function startViewer(state, producerPng, blackPng) {
  const viewer = new ViewerProcess(VIEWER, ['--check-pattern', '--wait-for-camera', '10',
    '--snapshot-producer', producerPng, '--snapshot-black', blackPng, '--black-after', 'producer'],
  { timeout: STEP_TIMEOUT_MS });
  state.viewer = viewer;
  const waitFor = viewer.waitFor.bind(viewer);
  viewer.waitFor = (match, options) => waitFor(match, options).catch((error) => {
    throw new RoadError(error.message);
  });
  return viewer;
}

async function road({ state, seconds, producerPng, blackPng }) {
  const { bridge } = state;
  const failures = [];
  const check = (ok, what) => {
    if (!ok) {
      failures.push(what);
    }
  };

  makeApplicationBundle(state.runtime, { program: EXTENSION });
  say(`Kestro Camera demo: "${APP_PATH}" (in ${state.runtime}), frames for ${seconds} s`);

  say('1. install');
  const result = bridge.install();
  if (!result.ok) {
    throw new RoadError(`install failed: ${result.error}`);
  }
  state.installed = true;
  const words = [];
  const active = await waitFor(bridge, (s) => s.cameraStatus === 'active', STEP_TIMEOUT_MS, (s, t) => {
    if (words.at(-1) !== s.cameraStatus) {
      words.push(s.cameraStatus);
    }
    liveLine(`   ${t.toFixed(1)} s  ${words.join(' -> ')}`, words.join());
  });
  endLiveLine();
  say(`   active after ${active.seconds.toFixed(1)} s: "${active.status.deviceName}" is listed`);

  say('2. a video program opens the camera');
  const viewer = startViewer(state, producerPng, blackPng);
  await viewer.started();
  const firstBlack = await viewer.waitFor((e) => e.type === 'tick' && e.window.black > 0, { what: 'black frames' });
  say(`   ${viewerLine(firstBlack)}`);

  say(`3. prepare, start, push the test pattern at 30 fps for ${seconds} s`);
  bridge.prepare(CONFIG);
  bridge.start(CONFIG);
  const data = new ArrayBuffer(pattern.FRAME_BYTES);
  let pushes = 0;
  let pushErrors = 0;
  const began = performance.now();
  await new Promise((resolve) => {
    let shown = 0;
    const step = async () => {
      const elapsed = performance.now() - began;
      if (interrupted) {
        return;
      }
      if (pushes >= Math.round(seconds * 30)) {
        resolve();
        return;
      }
      pattern.drawPattern(pushes + 1, data);
      try {
        bridge.pushFrame({ width: WIDTH, height: HEIGHT, fps: FPS, timestampUs: Math.round(elapsed * 1000), data });
      } catch (error) {
        pushErrors += 1;
        state.lastPushError = error.message;
      }
      pushes += 1;
      if (elapsed - shown >= 250) {
        shown = elapsed;
        const s = await bridge.getStatus();
        liveLine(pushLine({ seconds: elapsed / 1000, pushFps: pushes * 1000 / elapsed, status: s,
          tick: viewer.last('tick') }), Math.floor(elapsed / 1000));
      }
      if (interrupted) {
        return;
      }
      state.producer = setTimeout(step, Math.max(0, began + pushes * (1000 / 30) - performance.now()));
    };
    step();
  });
  endLiveLine();
  const produced = await bridge.getStatus();
  check(pushErrors === 0, `pushFrame threw ${pushErrors} times (${state.lastPushError})`);
  check(produced.framesReceived + produced.framesDropped === pushes, 'the frame counts do not add up');

  say('4. stop: black again');
  const beforeStop = viewer.mark();
  const stoppedAt = Number(process.hrtime.bigint());
  bridge.stop();
  const blackAgain = await viewer.waitFor((e) => e.type === 'change' && e.kind === 'black',
    { from: beforeStop, what: 'black after stop' });
  const resumedMs = (blackAgain.hostTimeNs - stoppedAt) / 1e6;
  say(`   black resumed ${resumedMs.toFixed(0)} ms after stop`);
  await viewer.waitFor((e) => e.type === 'snapshot' && e.kind === 'black', { what: 'the black snapshot' });
  await viewer.waitFor((e) => e.type === 'tick', { from: viewer.mark(), what: 'a tick after stop' });

  say('5. cleanup, uninstall');
  bridge.cleanup();
  const removal = bridge.uninstall();
  if (!removal.ok) {
    throw new RoadError(`uninstall failed: ${removal.error}`);
  }
  const removed = await waitFor(bridge, (s) => !s.installed && s.cameraStatus === 'deactivation-completed');
  state.installed = false;
  say(`   removed after ${removed.seconds.toFixed(1)} s: ${removed.status.cameraStatus}, camera no longer listed`);

  const { summary } = await viewer.stop();
  if (!summary) {
    throw new RoadError(`the viewer gave no summary${viewer.stderrNote()}`);
  }
  check(summary.producer > 0, 'the viewer saw no producer frame');
  check(summary.black > 0, 'the viewer saw no black frame');
  check(summary.patternMismatches === 0, `${summary.patternMismatches} frames differed from what was pushed`);
  check(summary.outOfOrder === 0, `${summary.outOfOrder} frames arrived out of order`);
  check(summary.snapshots.producer && fs.existsSync(producerPng), 'no producer snapshot');
  check(summary.snapshots.black && fs.existsSync(blackPng), 'no black snapshot');

  const latency = summary.latencyMs;
  say('');
  say('Summary');
  say(`  install: ${words.join(' -> ')} in ${active.seconds.toFixed(1)} s; uninstall: removed in ` +
    `${removed.seconds.toFixed(1)} s`);
  say(`  pushed ${pushes} frames: ${produced.framesReceived} taken by the camera, ${produced.framesDropped} dropped`);
  say(`  the viewer saw ${summary.frames} frames in ${summary.seconds.toFixed(1)} s (${summary.fps.toFixed(1)} fps): ` +
    `${summary.black} black, ${summary.producer} producer` +
    (summary.patternMismatches === 0 && summary.outOfOrder === 0 ? ', each exactly as pushed and in order' : ''));
  if (latency) {
    say(`  time stamp in pushFrame to viewer: p50 ${latency.p50.toFixed(1)} ms, p99 ${latency.p99.toFixed(1)} ms; ` +
      `longest gap between frames ${summary.longestGapMs.toFixed(0)} ms`);
  }
  say(`  black resumed ${resumedMs.toFixed(0)} ms after stop`);
  say(`  snapshots: producer frame ${producerPng}`);
  say(`             black frame    ${blackPng}`);
  state.snapshotsNamed = true;
  if (failures.length > 0) {
    say(`\nThe road did not work: ${failures.join('; ')}.`);
    return 1;
  }
  say('\nThe road works.');
  return 0;
}

main().then((code) => {
  process.exitCode = code;
}, (error) => {
  if (interrupted) {
    return;  // the signal handler reports and exits
  }
  endLiveLine();
  process.stderr.write(`demo: ${error instanceof RoadError ? error.message : error.stack}\n`);
  process.exitCode = 1;
});
