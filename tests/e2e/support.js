'use strict';
// Shared arrangement of the end-to-end suites: the real extension program,
// the viewer and the bridge, each run with a runtime folder of its own. Every
// process started here is tracked and killed by killEverything(), which each
// suite calls from its `after` hook (and which runs at exit as a last resort).
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { setTimeout: sleep } = require('node:timers/promises');

const root = path.resolve(__dirname, '..', '..');
const buildDir = path.resolve(root, process.env.KESTRO_BUILD_DIR || 'build');
const EXTENSION = path.join(buildDir, 'extension', 'KestroLiveCameraExtension');
const VIEWER = path.join(buildDir, 'tools', 'kestro-viewer');
const pattern = require(path.join(root, 'tools', 'testPattern.js'));
const { makeApplicationBundle, APP_PATH, EXTENSION_BUNDLE_ID } = require(path.join(root, 'tools', 'appBundle.js'));

const CONFIG = Object.freeze({ width: 1280, height: 720, fps: 30, pixelFormat: 'bgra' });
// Generous: the machine may be loaded and the sanitizer builds are slow.
const SLOW = Number(process.env.KESTRO_E2E_SLOWDOWN || 1);
const TIMEOUT = 20000 * SLOW;

// The stand-in reads its runtime folder from the environment at every call,
// so it is set before the bridge is loaded and changed for each test.
const runtimes = [];
function useRuntime() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestro-e2e-'));
  fs.chmodSync(dir, 0o700);
  runtimes.push(dir);
  process.env.KESTRO_STANDIN_RUNTIME_DIR = dir;
  return dir;
}
useRuntime();
// The application as the bridge sees it, for install, uninstall and getStatus
// (the stand-in reads this once, before the bridge's first look).
process.env.KESTRO_STANDIN_MAIN_BUNDLE = APP_PATH;
const bridge = require(path.join(buildDir, 'bridge', 'KestroCameraBridge.node'));

const children = new Set();

function track(child, name) {
  child.name = name;
  children.add(child);
  child.exited = new Promise((resolve) => {
    child.once('exit', (code, signal) => {
      children.delete(child);
      resolve({ code, signal });
    });
  });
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

// Ends a child: SIGTERM, then SIGKILL when it does not go within `grace` ms.
async function end(child, { signal = 'SIGTERM', grace = 5000 * SLOW } = {}) {
  if (child.exitCode !== null || child.signalCode !== null) {
    return child.exited;
  }
  child.kill(signal);
  const outcome = await Promise.race([child.exited, sleep(grace).then(() => null)]);
  if (outcome) {
    return outcome;
  }
  child.kill('SIGKILL');
  return child.exited;
}

// Running, and not merely waiting to be reaped.
function running(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return !/^[ZX]/.test(stat.slice(stat.lastIndexOf(')') + 2));
  } catch {
    return false;
  }
}

// Processes that the simulated system started for us (install) publish an
// endpoint named after their process id in the runtime folder.
function publishedProcesses(runtime = process.env.KESTRO_STANDIN_RUNTIME_DIR) {
  const folder = path.join(runtime, 'endpoints');
  if (!fs.existsSync(folder)) {
    return [];
  }
  return fs.readdirSync(folder)
    .map((name) => /^(\d+)\.sock$/.exec(name))
    .filter(Boolean)
    .map((match) => Number(match[1]))
    .filter(running);
}

async function killEverything() {
  try {
    bridge.cleanup();
  } catch {
    // cleanup never throws; a broken build should not hide the test's own failure
  }
  await Promise.all([...children].map((child) => end(child, { grace: 2000 })));
  for (const runtime of runtimes.splice(0)) {
    for (const pid of publishedProcesses(runtime)) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // already gone
      }
    }
    fs.rmSync(runtime, { recursive: true, force: true });
  }
}

process.on('exit', () => {
  for (const child of children) {
    child.kill('SIGKILL');
  }
});

async function until(check, { timeout = TIMEOUT, interval = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) {
      return value;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
    }
    await sleep(interval);
  }
}

// The extension program, started by hand as the system would start it.
function startExtension() {
  const child = spawn(EXTENSION, [], { env: childEnv(), stdio: ['ignore', 'ignore', 'pipe'] });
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

// The viewer with --json: its events as they come, and ways to wait for them.
class Viewer {
  constructor(args, { stdout = 'pipe' } = {}) {
    this.events = [];
    this.stderrText = '';
    this.waiters = [];
    const json = !args.includes('--raw');
    this.child = track(spawn(VIEWER, ['--json', '--wait-for-camera', String(TIMEOUT / 1000), ...args], {
      env: childEnv(),
      stdio: ['ignore', stdout, 'pipe'],
    }), 'viewer');
    // With --raw the frames take stdout and the reports go to stderr.
    const reports = json ? this.child.stdout : this.child.stderr;
    readline.createInterface({ input: reports }).on('line', (line) => this.onLine(line));
    if (json) {
      this.child.stderr.on('data', (chunk) => { this.stderrText += chunk; });
    }
    this.exit = this.child.exited;
  }

  onLine(line) {
    let event;
    try {
      event = JSON.parse(line);
    } catch {
      this.stderrText += `${line}\n`;
      return;
    }
    this.events.push(event);
    for (const waiter of [...this.waiters]) {
      waiter();
    }
  }

  get ticks() { return this.events.filter((event) => event.type === 'tick'); }
  get lastTick() { return this.ticks.at(-1); }
  mark() { return this.events.length; }

  // The first event from index `from` on for which `match` holds.
  waitFor(match, { from = 0, timeout = TIMEOUT, what = 'a viewer event' } = {}) {
    return new Promise((resolve, reject) => {
      let timer;
      const check = () => {
        const found = this.events.slice(from).find(match);
        if (found) {
          this.waiters = this.waiters.filter((w) => w !== check);
          clearTimeout(timer);
          resolve(found);
          return true;
        }
        return false;
      };
      if (check()) {
        return;
      }
      timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== check);
        reject(new Error(`timed out waiting for ${what}; viewer stderr: ${this.stderrText.trim()}`));
      }, timeout);
      this.waiters.push(check);
      this.child.exited.then(() => {
        if (!check()) {
          clearTimeout(timer);
          this.waiters = this.waiters.filter((w) => w !== check);
          reject(new Error(`the viewer ended before ${what}; stderr: ${this.stderrText.trim()}`));
        }
      });
    });
  }

  started() { return this.waitFor((e) => e.type === 'started', { what: 'the stream to start' }); }

  // The next tick whose window satisfies `match`.
  tickWhere(match, what, from = this.mark()) {
    return this.waitFor((e) => e.type === 'tick' && match(e.window, e), { from, what });
  }

  // Stops the viewer as a user would; its summary and exit.
  async stop(signal = 'SIGTERM') {
    const outcome = await end(this.child, { signal });
    return { ...outcome, summary: this.events.find((event) => event.type === 'summary') };
  }
}

// Pushes test-pattern frames at a steady rate, counting the calls.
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
    try {
      bridge.pushFrame({ width: 1280, height: 720, fps: 30, timestampUs: Date.now() * 1000, data });
    } catch (error) {
      this.errors.push(error);
    }
    this.next += 1;
    this.pushes += 1;
  }

  start() {
    this.running = true;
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
    clearTimeout(this.timer);
  }
}

async function counters() {
  const { framesReceived, framesDropped } = await bridge.getStatus();
  return { framesReceived, framesDropped };
}

module.exports = {
  assert,
  bridge,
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
  end,
  killEverything,
  publishedProcesses,
  running,
  until,
  sleep,
  startExtension,
  startCamera,
  waitForCamera,
  cameraInstalled,
  counters,
  Viewer,
  PatternProducer,
};
