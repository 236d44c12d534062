'use strict';
// Shared arrangement of the end-to-end suites: the real extension program,
// the viewer and the bridge, each run with a runtime folder of its own, set
// up as the package's simulator sets up its machine. Every process started
// here is tracked and killed by killEverything(), which each suite calls
// from its `after` hook (and which runs at exit as a last resort); the
// extension programs also end, and remove their runtime folder, when this
// process is killed. What a test starts itself (processes, producers,
// runtime folders) ends with that test, passed or failed, so that the next
// one starts clean; what a suite's `before` starts lives as long as the suite.
const assert = require('node:assert/strict');
const { beforeEach, afterEach } = require('node:test');
const fs = require('node:fs');
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');

const root = path.resolve(__dirname, '..', '..');
const buildDir = path.resolve(root, process.env.KESTRO_BUILD_DIR || 'build');
const EXTENSION = path.join(buildDir, 'extension', 'KestroLiveCameraExtension');
const VIEWER = path.join(buildDir, 'tools', 'kestro-viewer');
const pattern = require(path.join(root, 'tools', 'testPattern.js'));
const { makeApplicationBundle, APP_PATH, EXTENSION_BUNDLE_ID } = require(path.join(root, 'tools', 'appBundle.js'));
const { freshMachine } = require(path.join(root, 'lib', 'simulator', 'machine.js'));
const {
  spawnExtension, endChild, killPublished, publishedPids,
} = require(path.join(root, 'lib', 'simulator', 'extensionProcess.js'));
const { ViewerProcess } = require(path.join(root, 'tools', 'viewerProcess.js'));
const waits = require(path.join(root, 'tests', 'support', 'waits.js'));
const { running, stopped } = require(path.join(root, 'tests', 'support', 'processes.js'));
const { framesSeen, blackWithoutStall } = require('./frameTimes');

const { holdsFor } = waits;

const { CONFIG, WIDTH, HEIGHT, FPS } = require(path.join(root, 'lib', 'videoFormat.js'));
// Generous: the machine may be loaded and the sanitizer builds are slow.
const SLOW = Number(process.env.KESTRO_E2E_SLOWDOWN || 1);
const TIMEOUT = 20000 * SLOW;

// The stand-in reads its runtime folder from the environment at every call,
// so it is set before the bridge is loaded and changed for each test. Each
// holds this process's application bundle, whose identity the camera checks;
// the application as the bridge sees it (APP_PATH) is read once, before the
// bridge's first look. What install() starts goes, with its runtime folder,
// when this process goes.
const runtimes = [];

// What each running test started, innermost last: ended when it ends.
const scopes = [];
function own(thing) {
  scopes.at(-1)?.add(thing);
  return thing;
}

function useRuntime() {
  const dir = freshMachine('kestro-e2e-', { owned: true });
  runtimes.push(dir);
  own({ runtime: dir });
  return dir;
}
useRuntime();
// Through the package entry, as applications load it (KESTRO_BUILD_DIR picks the build).
const bridge = require(path.resolve(__dirname, '..', '..'));
// Only to watch what the simulated system-extension manager was asked to do.
const systemExtensions = require(path.join(buildDir, 'platform', 'KestroTestControl.node'));

const children = new Set();

// Remembers a child until it exits; `child.exited` resolves with its exit.
function track(child, name) {
  child.name = name;
  children.add(child);
  own({ child });
  child.exited ??= new Promise((resolve) => {
    child.once('exit', (code, signal) => resolve({ code, signal }));
  });
  child.once('exit', () => children.delete(child));
  return child;
}

// Our own programs: the current runtime folder, and in the address build the
// sanitizer options meant for them rather than those of the uninstrumented Node.
function childEnv() {
  const env = { ...process.env };
  if (process.env.KESTRO_E2E_CHILD_ASAN_OPTIONS) {
    env.ASAN_OPTIONS = process.env.KESTRO_E2E_CHILD_ASAN_OPTIONS;
  }
  return env;
}

// Other programs (ffmpeg): without the sanitizer runtimes preloaded for Node.
function foreignEnv() {
  const env = { ...process.env };
  for (const name of ['LD_PRELOAD', 'ASAN_OPTIONS', 'UBSAN_OPTIONS', 'TSAN_OPTIONS']) {
    delete env[name];
  }
  return env;
}

function end(child, { signal = 'SIGTERM', grace = 5000 * SLOW } = {}) {
  return endChild(child, { signal, grace });
}

// Processes that the simulated system started for us (install) publish an
// endpoint named after their process id in the runtime folder.
function publishedProcesses(runtime = process.env.KESTRO_STANDIN_RUNTIME_DIR) {
  return publishedPids(runtime).filter(running);
}

function removeRuntime(runtime) {
  killPublished(runtime, EXTENSION);
  fs.rmSync(runtime, { recursive: true, force: true });
}

async function killEverything() {
  for (const producer of [...producers]) {
    producer.stop();
  }
  try {
    bridge.cleanup();
  } catch {
    // cleanup never throws; a broken build should not hide the test's own failure
  }
  await Promise.all([...children].map((child) => end(child, { grace: 2000 })));
  for (const runtime of runtimes.splice(0)) {
    removeRuntime(runtime);
  }
}

// Ends what one test started, in the order killEverything does, leaving the
// bridge as it is: the tests of a suite share its camera.
async function endScope(scope) {
  const things = [...scope];
  for (const { producer } of things) {
    producer?.stop();
  }
  await Promise.all(things.filter(({ child }) => child && children.has(child))
    .map(({ child }) => end(child, { grace: 2000 })));
  for (const { runtime } of things) {
    if (runtime && runtimes.includes(runtime)) {
      runtimes.splice(runtimes.indexOf(runtime), 1);
      removeRuntime(runtime);
    }
  }
}

beforeEach(() => {
  scopes.push(new Set());
});
afterEach(async () => {
  await endScope(scopes.pop());
});

process.on('exit', () => {
  for (const child of children) {
    child.kill('SIGKILL');
  }
  // A suite that never called killEverything (or set up a folder it never used).
  for (const runtime of runtimes) {
    fs.rmSync(runtime, { recursive: true, force: true });
  }
});

// Every wait of these suites may take as long as a step may.
function until(check, options = {}) {
  return waits.until(check, { timeout: TIMEOUT, ...options });
}

// Stops a process (SIGSTOP) and returns once every thread of it has stopped.
async function freeze(child) {
  child.kill('SIGSTOP');
  await until(() => stopped(child.pid), { what: `process ${child.pid} to stop` });
}

// The extension program, started by hand as the system would start it.
function startExtension() {
  const child = spawnExtension(EXTENSION, { runtimeDir: process.env.KESTRO_STANDIN_RUNTIME_DIR, env: childEnv(),
    ownsRuntime: true, stdio: ['ignore', 'ignore', 'pipe'] });
  child.stderrText = '';
  child.stderr.on('data', (chunk) => { child.stderrText += chunk; });
  return track(child, 'extension');
}

async function cameraInstalled() {
  return (await bridge.getStatus()).installed;
}

async function waitForCamera(present = true) {
  await until(async () => (await cameraInstalled()) === present, {
    what: present ? 'the camera to be listed' : 'the camera to leave the list',
  });
}

async function startCamera() {
  const extension = startExtension();
  await waitForCamera();
  return extension;
}

// The viewer as a video program, waiting for the camera as long as a step may take.
// Each writes --frame-times, into the runtime folder unless told where, so
// that its frames' own time stamps can tell a stall from a fault.
let viewers = 0;
class Viewer extends ViewerProcess {
  constructor(args) {
    const given = args.indexOf('--frame-times');
    const frameTimes = given >= 0 ? args[given + 1]
      : path.join(process.env.KESTRO_STANDIN_RUNTIME_DIR, `viewer-${process.pid}-${++viewers}.frame-times`);
    super(VIEWER, ['--wait-for-camera', String(TIMEOUT / 1000), ...(given >= 0 ? [] : ['--frame-times', frameTimes]),
      ...args], { env: childEnv(), timeout: TIMEOUT });
    this.frameTimes = frameTimes;
    track(this.child, 'viewer');
  }

  // As ViewerProcess.run, but a producer run goes on past black that a stall
  // explains (no producer frame for 2 s, which a busy machine can cause):
  // counted again from after it.
  async run(kind, count, what, from = this.mark()) {
    for (;;) {
      try {
        return await super.run(kind, count, what, from);
      } catch (error) {
        if (!error.change || kind === 'black') {
          throw error;
        }
        // Its line follows the report of the change.
        const upTo = await until(() => {
          const frames = framesSeen(this.frameTimes).filter((frame) => frame.kind !== 'malformed');
          return frames.length > error.change.frame && frames.slice(0, error.change.frame + 1);
        }, { what: `the frame times of ${what}` });
        if (blackWithoutStall(upTo).some(({ index }) => index === error.change.frame)) {
          throw error;
        }
        console.log(`black after a stall of 2 s during ${what}: counted again from after it`);
        from = this.events.indexOf(error.change) + 1;
      }
    }
  }

  stop(signal = 'SIGTERM') {
    return super.stop(signal, 5000 * SLOW);
  }
}

// Pushes test-pattern frames at a steady rate, counting the calls.
// Every producer still pushing: killEverything stops them, so a test that
// fails before its own stop() cannot keep its file's process alive.
const producers = new Set();

class PatternProducer {
  constructor({ fps = 30, firstNumber = 1 } = {}) {
    this.interval = 1000 / fps;
    this.next = firstNumber;
    this.pushes = 0;
    this.errors = [];
    this.running = false;
  }

  pushOne() {
    const data = pattern.drawPattern(this.next);
    // Taken before the call: the camera's receipt of this frame can only be later.
    this.lastPushNs = Number(process.hrtime.bigint());
    try {
      bridge.pushFrame({ width: WIDTH, height: HEIGHT, fps: FPS, timestampUs: Date.now() * 1000, data });
    } catch (error) {
      this.errors.push(error);
    }
    this.next += 1;
    this.pushes += 1;
  }

  start() {
    this.running = true;
    producers.add(this);
    own({ producer: this });
    const began = performance.now();
    let count = 0;
    const tick = () => {
      if (!this.running) {
        return;
      }
      this.pushOne();
      count += 1;
      this.timer = setTimeout(tick, Math.max(0, began + count * this.interval - performance.now()));
    };
    tick();
    return this;
  }

  stop() {
    this.running = false;
    producers.delete(this);
    clearTimeout(this.timer);
  }
}

async function counters() {
  const { framesReceived, framesDropped } = await bridge.getStatus();
  return { framesReceived, framesDropped };
}

// A viewer that keeps up gets every frame the camera took. Waits until the
// viewer's totals hold `count` test-pattern frames more than `base` (the
// totals of an earlier tick), or until it shows that it fell behind: it took
// a frame from a full queue, where the stream loses the newest, or the camera
// withheld frames from it for holding too many (gaps in the sequence numbers),
// so it may then have fewer, never more. Either way what it saw is exact and in order.
// Answers its totals and whether it kept up.
async function seesEveryFrame(viewer, count, { base = { patternFrames: 0, fromFullQueue: 0, missed: 0 }, what } = {}) {
  const seen = (total) => total.patternFrames - base.patternFrames;
  const behind = (total) => total.fromFullQueue > base.fromFullQueue || total.missed > (base.missed ?? 0);
  // Fallen behind, it has read what was on its way once a whole tick after
  // that brings no more: then nothing is left to arrive later and count in
  // a later test.
  let behindAt = null;
  let last;
  try {
    last = await until(() => {
      const tick = viewer.lastTick;
      if (!tick) {
        return false;
      }
      if (behindAt === null && behind(tick.total)) {
        behindAt = tick.second;
      }
      const drained = behindAt !== null && tick.second > behindAt && tick.window.patternFrames === 0;
      return (seen(tick.total) >= count || drained) && tick;
    }, { what: what ?? `the viewer to see all ${count} frames` });
  } catch (error) {
    // Say how far it got: a frame lost on the way and a viewer that fell behind look alike otherwise.
    error.message += `; it saw ${JSON.stringify(viewer.lastTick?.total)}`;
    throw error;
  }
  const { total } = last;
  const keptUp = !behind(total);
  if (keptUp) {
    assert.equal(seen(total), count, `the viewer kept up and saw ${seen(total)} of ${count} frames`);
  } else {
    assert.ok(seen(total) <= count, `the viewer saw ${seen(total)} frames of ${count}`);
    // Said in the output, so that a busy machine's runs show how often.
    console.log(`the viewer fell behind (taken from a full queue: ${total.fromFullQueue - base.fromFullQueue}, ` +
      `withheld by the camera: ${total.missed - (base.missed ?? 0)}): ` +
      `it saw ${seen(total)} of ${count} frames`);
  }
  assert.equal(total.patternMismatches, 0, `${total.patternMismatches} frames were not as pushed`);
  assert.equal(total.outOfOrder, 0, `${total.outOfOrder} frames out of order`);
  return { total, keptUp };
}

module.exports = {
  assert,
  bridge,
  systemExtensions,
  pattern,
  root,
  buildDir,
  EXTENSION,
  VIEWER,
  CONFIG,
  TIMEOUT,
  APP_PATH,
  EXTENSION_BUNDLE_ID,
  makeApplicationBundle,
  useRuntime,
  track,
  foreignEnv,
  childEnv,
  end,
  killEverything,
  publishedProcesses,
  running,
  freeze,
  until,
  holdsFor,
  sleep,
  startExtension,
  startCamera,
  waitForCamera,
  cameraInstalled,
  counters,
  seesEveryFrame,
  Viewer,
  PatternProducer,
};
