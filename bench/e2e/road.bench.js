'use strict';
// End-to-end figures of the road (bridge in this process, the extension and
// a viewer in processes of their own), each beside a native memcpy of one
// 3,686,400-byte frame measured in the same run:
//   latency  pushFrame to the viewer's receipt, 30 fps for 10 s: goal p50 <= 5 memcpy, p99 < 33 ms
//   rate     the highest frame rate sustained 10 s with no frame dropped: goal >= 300 fps
//   cpu      the extension's CPU with one viewer: goal <= 2% of a core without a producer;
//            with a producer at 30 fps, reported
//   memory   resident size of the extension and of Node over 10,000 frames: goal < 2 MB growth
//   KESTRO_BUILD_DIR=build node bench/e2e/road.bench.js [latency|rate|cpu|memory ...]
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { setTimeout: sleep, setImmediate: breathe } = require('node:timers/promises');

const root = path.resolve(__dirname, '..', '..');
const buildDir = path.resolve(root, process.env.KESTRO_BUILD_DIR || 'build');
const pattern = require(path.join(root, 'tools', 'testPattern.js'));
const FIGURES = ['latency', 'rate', 'cpu', 'memory'];
const wanted = process.argv.slice(2).length > 0 ? process.argv.slice(2) : FIGURES;
for (const name of wanted) {
  if (!FIGURES.includes(name)) {
    process.stderr.write(`road.bench: unknown figure "${name}"; choose from ${FIGURES.join(', ')}\n`);
    process.exit(64);
  }
}

const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'kestro-bench-'));
process.env.KESTRO_STANDIN_RUNTIME_DIR = runtime;
// The camera takes frames only from our application: this process runs as it.
const { APP_PATH, makeApplicationInfo } = require(path.join(root, 'tools', 'appBundle.js'));
process.env.KESTRO_STANDIN_MAIN_BUNDLE = APP_PATH;
makeApplicationInfo(runtime, { buildDir });
const bridge = require(path.join(buildDir, 'bridge', 'KestroCameraBridge.node'));
const control = require(path.join(buildDir, 'platform', 'KestroTestControl.node'));
const CONFIG = { width: 1280, height: 720, fps: 30, pixelFormat: 'bgra' };
const FRAME_BYTES = pattern.FRAME_BYTES;
const CLOCK_TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
const hostNow = () => process.hrtime.bigint();  // the uptime clock the viewer reads too

const children = [];
function start(program, args) {
  const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  child.exited = new Promise((resolve) => child.once('exit', resolve));
  children.push(child);
  return child;
}
async function shutdown() {
  bridge.cleanup();
  for (const child of children) {
    child.kill('SIGTERM');
    await Promise.race([child.exited, sleep(3000)]);
    child.kill('SIGKILL');
  }
  fs.rmSync(runtime, { recursive: true, force: true });
}
process.on('SIGINT', () => shutdown().finally(() => process.exit(130)));

function percentile(values, fraction) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(fraction * sorted.length) - 1))];
}
const ms = (ns) => Number(ns) / 1e6;

function memcpyMedianNs() {
  const source = Buffer.from(pattern.drawPattern(1));
  const destination = Buffer.alloc(FRAME_BYTES);
  const times = [];
  for (let i = 0; i < 230; i++) {
    const began = hostNow();
    control.memcpy(destination, source);
    if (i >= 30) {
      times.push(Number(hostNow() - began));
    }
  }
  return percentile(times, 0.5);
}

// A viewer that reports ticks and writes one line per frame.
function startViewer(frameTimes) {
  const child = start(path.join(buildDir, 'tools', 'kestro-viewer'),
    ['--json', '--wait-for-camera', '20', '--frame-times', frameTimes]);
  const viewer = { child, ticks: [], started: null };
  viewer.started = new Promise((resolve) => {
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      const event = JSON.parse(line);
      if (event.type === 'started') {
        resolve();
      } else if (event.type === 'tick') {
        viewer.ticks.push(event);
      }
    });
  });
  return viewer;
}

// The frame-times lines of producer frames from byte `from` on: number -> receipt.
function producerReceipts(file, from = 0) {
  const text = fs.readFileSync(file, 'utf8').slice(from);
  const receipts = new Map();
  for (const line of text.split('\n')) {
    const [kind, number, received] = line.split(' ');
    if (kind === 'producer' && number !== '-') {
      receipts.set(Number(number), BigInt(received));
    }
  }
  return receipts;
}

let nextNumber = 1;
const data = pattern.drawPattern(0);
function pushNumbered() {
  const number = nextNumber++;
  pattern.stampNumber(data, number);
  bridge.pushFrame({ width: 1280, height: 720, fps: 30, timestampUs: 0, data });
  return number;
}

// Pushes `count` frames at `fps`, pacing on the clock; calls `onPush(number, t0)`.
// A late frame does not make the next one early: as a renderer would, the
// producer keeps at least 0.8 of a period between frames and catches up slowly.
async function pushAt(fps, count, onPush = () => {}) {
  const interval = 1e9 / fps;
  const began = hostNow();
  let lastBreath = began;
  let last = null;
  for (let i = 0; i < count; i++) {
    let due = began + BigInt(Math.round(i * interval));
    if (last !== null && due < last + BigInt(Math.round(0.8 * interval))) {
      due = last + BigInt(Math.round(0.8 * interval));
    }
    for (;;) {
      const now = hostNow();
      if (now >= due) {
        break;
      }
      // Long waits sleep; the last stretch spins for a steady pace.
      if (due - now > 3_000_000n) {
        await sleep(1);
      }
    }
    const t0 = hostNow();
    last = t0;
    onPush(pushNumbered(), t0);
    // Let the event loop read the viewer's reports now and then.
    if (t0 - lastBreath > 20_000_000n) {
      lastBreath = t0;
      await breathe();
    }
  }
  return Number(hostNow() - began) / 1e9;
}

function cpuTicks(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);  // utime + stime
}
async function cpuShare(pid, seconds) {
  const ticks = cpuTicks(pid);
  const began = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const elapsed = Number(process.hrtime.bigint() - began) / 1e9;
  return ((cpuTicks(pid) - ticks) / CLOCK_TICKS / elapsed) * 100;
}
// Resident size in MB, with its private part and its shared part (the
// frames' memory blocks, which the platform recycles).
function resident(pid = 'self') {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`${name}:\\s+(\\d+)`).exec(status)[1]) / 1024;
  return { rss: field('VmRSS'), anon: field('RssAnon'), shared: field('RssShmem') };
}

const report = [];
let allMet = true;
function figure(name, text, met) {
  const verdict = met === undefined ? '' : met ? '   goal met' : '   GOAL MISSED';
  allMet = allMet && met !== false;
  report.push(`${name.padEnd(8)} ${text}${verdict}`);
  console.log(report.at(-1));
}

async function restart() {
  bridge.stop();
  bridge.start(CONFIG);
  await sleep(100);
}

async function latency({ frameTimes, memcpyNs }) {
  await restart();
  const from = fs.statSync(frameTimes).size;
  const pushedAt = new Map();
  await pushAt(30, 300, (number, t0) => pushedAt.set(number, t0));
  await sleep(500);
  const receipts = producerReceipts(frameTimes, from);
  const latencies = [...pushedAt].filter(([n]) => receipts.has(n)).map(([n, t0]) => Number(receipts.get(n) - t0));
  const p50 = percentile(latencies, 0.5);
  const p99 = percentile(latencies, 0.99);
  figure('latency', `pushFrame to viewer, ${latencies.length}/300 frames at 30 fps: p50 ${ms(p50).toFixed(2)} ms ` +
    `(${(p50 / memcpyNs).toFixed(1)} memcpy), p99 ${ms(p99).toFixed(2)} ms; goal p50 <= 5 memcpy, p99 < 33 ms`,
  p50 <= 5 * memcpyNs && p99 < 33e6);
}

// Whether `fps` holds for `seconds` with every frame reaching the viewer.
async function sustains(fps, seconds, frameTimes) {
  await restart();
  const from = fs.statSync(frameTimes).size;
  const count = Math.round(fps * seconds);
  const first = nextNumber;
  const took = await pushAt(fps, count);
  await sleep(500);
  const { framesDropped, framesReceived } = await bridge.getStatus();
  const receipts = producerReceipts(frameTimes, from);
  let seen = 0;
  for (let n = first; n < first + count; n++) {
    seen += receipts.has(n) ? 1 : 0;
  }
  const actual = count / took;
  return { ok: framesDropped === 0 && seen === count && actual >= fps * 0.97, framesDropped, framesReceived, seen,
    count, actual };
}

async function rate({ frameTimes, memcpyNs }) {
  const steps = [60, 120, 180, 240, 270, 300, 360, 420, 500, 650, 800, 1000, 1300, 1600, 2000];
  let best = 0;
  for (const fps of steps) {
    const trial = await sustains(fps, 2, frameTimes);
    if (!trial.ok) {
      break;
    }
    best = fps;
  }
  let confirmed = null;
  for (let i = steps.indexOf(best); i >= 0 && !confirmed; i--) {
    const trial = await sustains(steps[i], 10, frameTimes);
    if (trial.ok) {
      confirmed = { fps: steps[i], ...trial };
    }
  }
  const fps = confirmed ? confirmed.fps : 0;
  figure('rate', `highest rate held 10 s with no frame dropped: ${fps} fps ` +
    `(a frame period of ${fps ? (1e9 / fps / memcpyNs).toFixed(1) : '-'} memcpy; rates tried: ${steps.join(', ')}); ` +
    'goal >= 300 fps', fps >= 300);
}

async function cpu({ extension }) {
  bridge.stop();
  await sleep(3000);  // past the 2 s in which producer frames still hold black back
  const idle = await cpuShare(extension.pid, 10);
  bridge.start(CONFIG);
  const producing = pushAt(30, 330);
  const busy = await cpuShare(extension.pid, 10);
  await producing;
  figure('cpu', `extension with one viewer: ${idle.toFixed(2)}% of a core without a producer; goal <= 2%`, idle <= 2);
  figure('cpu', `extension with one viewer and a producer at 30 fps: ${busy.toFixed(2)}% of a core`);
}

// Pushes at 500 fps until `frames` more have been taken by the camera.
async function takeFrames(frames) {
  const target = (await bridge.getStatus()).framesReceived + frames;
  for (;;) {
    const { framesReceived } = await bridge.getStatus();
    if (framesReceived >= target) {
      return;
    }
    await pushAt(500, Math.min(500, Math.ceil((target - framesReceived) * 1.5)));
  }
}

async function memory({ extension }) {
  await restart();
  await takeFrames(3000);  // warm up: pools, caches, mappings and the heaps reach their size
  await sleep(300);
  global.gc?.();
  const before = { extension: resident(extension.pid), node: resident() };
  const counts = await bridge.getStatus();
  await takeFrames(10000);
  await sleep(300);
  global.gc?.();
  const after = { extension: resident(extension.pid), node: resident() };
  const end = await bridge.getStatus();
  const taken = end.framesReceived - counts.framesReceived;
  const dropped = end.framesDropped - counts.framesDropped;
  const growth = (side, part = 'rss') => after[side][part] - before[side][part];
  const describe = (side) => `${growth(side).toFixed(2)} MB (private ${growth(side, 'anon').toFixed(2)}, ` +
    `frame blocks ${growth(side, 'shared').toFixed(2)}; RSS now ${after[side].rss.toFixed(1)} MB)`;
  figure('memory', `growth over ${taken} frames taken at up to 500 fps (${dropped} more dropped): ` +
    `extension ${describe('extension')}, Node ${describe('node')}; goal < 2 MB each`,
  growth('extension') < 2 && growth('node') < 2);
}

async function main() {
  const memcpyNs = memcpyMedianNs();
  console.log(`memcpy   one frame (${FRAME_BYTES} bytes): median ${ms(memcpyNs).toFixed(3)} ms`);
  const extension = start(path.join(buildDir, 'extension', 'KestroLiveCameraExtension'), []);
  for (let i = 0; !(await bridge.getStatus()).installed; i++) {
    if (i > 400) {
      throw new Error('the camera did not appear');
    }
    await sleep(50);
  }
  const frameTimes = path.join(runtime, 'frame-times.txt');
  const viewer = startViewer(frameTimes);
  await viewer.started;
  bridge.start(CONFIG);
  const run = { frameTimes, memcpyNs, extension };
  for (const name of wanted) {
    await { latency, rate, cpu, memory }[name](run);
  }
  console.log(`memcpy   again at the end: median ${ms(memcpyMedianNs()).toFixed(3)} ms`);
}

main().then(() => {
  process.exitCode = allMet ? 0 : 1;
}, (error) => {
  console.error(`road.bench: ${error.stack}`);
  process.exitCode = 1;
}).finally(shutdown);
