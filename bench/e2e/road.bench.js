'use strict';
// End-to-end figures of the road (bridge in this process, the extension and
// viewers in processes of their own), each beside a native memcpy of one
// 3,686,400-byte frame measured just before it in the same run. Each figure
// is taken `--rounds` times (3 by default) and the median reported:
//   latency   pushFrame to the viewer's receipt, 300 frames at 30 fps: goal p50 <= 4.5 memcpy, p99 <= 15 memcpy
//   rate      the highest rate held 10 s with no frame dropped, searched upwards: goal >= 300 fps
//   requests  the extension's consume requests a second, sink started: producer idle for over a second
//             (goal <= 40), producer at 30 fps (goal <= 400)
//   cpu       the extension's CPU with one viewer: sink stopped (goal <= 1% of a core), sink started
//             and idle (<= 2%), producer at 30 fps (<= 3%)
//   viewers   1, 2, 4 and 8 viewers, producer at 30 fps: latency and the extension's CPU
//   memory    resident size of the extension and of Node over 10,000 frames: goal < 2 MB growth
//   busy      300 frames at 30 fps beside a load of this benchmark's own: busy loops at twice the
//             cores, then the same with a stream of short-lived processes, as a build makes: goal
//             at least 299 of 300 frames seen, p50 within 3 ms (in ms: the load slows memcpy too)
// A missed goal prints "missed" and the exit status stays 0; only a run that
// could not measure exits non-zero.
//   KESTRO_BUILD_DIR=build node --expose-gc bench/e2e/road.bench.js [--rounds N] [figure ...]
const { execFileSync, spawn } = require('node:child_process');
const os = require('node:os');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const { setTimeout: sleep, setImmediate: breathe } = require('node:timers/promises');

const root = path.resolve(__dirname, '..', '..');
const buildDir = path.resolve(root, process.env.KESTRO_BUILD_DIR || 'build');
const pattern = require(path.join(root, 'tools', 'testPattern.js'));
const FIGURES = ['latency', 'rate', 'requests', 'cpu', 'viewers', 'memory', 'busy'];
function usage(message) {
  process.stderr.write(`road.bench: ${message}\n` +
    `usage: road.bench.js [--rounds N] [${FIGURES.join('|')} ...]\n`);
  process.exit(64);
}
let rounds = 3;
const wanted = [];
for (let i = 2; i < process.argv.length; i++) {
  const arg = process.argv[i];
  if (arg === '--rounds') {
    rounds = Number(process.argv[++i]);
    if (!Number.isInteger(rounds) || rounds < 1) {
      usage('--rounds needs a whole number of at least 1');
    }
  } else if (FIGURES.includes(arg)) {
    wanted.push(arg);
  } else {
    usage(`unknown figure "${arg}"`);
  }
}
if (wanted.length === 0) {
  wanted.push(...FIGURES);
}

const { runtime, bridge, start, startCamera, shutdown } = require('./roadProcesses').roadProcesses('kestro-bench-');
const control = require(path.join(buildDir, 'platform', 'KestroTestControl.node'));
const { CONFIG, WIDTH, HEIGHT, FPS } = require(path.join(root, 'lib', 'videoFormat.js'));
const FRAME_BYTES = pattern.FRAME_BYTES;
const CLOCK_TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
const hostNow = () => process.hrtime.bigint();  // the uptime clock the viewer reads too
// The extension program counts its consume requests here (a stand-in knob).
const consumeCountFile = path.join(runtime, 'consume-requests.count');
function consumeRequests() {
  try {
    return Number(fs.readFileSync(consumeCountFile).readBigUInt64LE(0));
  } catch (error) {
    if (error.code === 'ENOENT') {
      return 0;  // no request made yet
    }
    throw error;
  }
}


function percentile(values, fraction) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(fraction * sorted.length) - 1))];
}
const ms = (ns) => Number(ns) / 1e6;
const median = (values) => percentile(values, 0.5);
const list = (values, digits = 2) => values.map((value) => value.toFixed(digits)).join(', ');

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
  const viewer = { child, frameTimes, from: 0, ticks: [], started: null };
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
  bridge.pushFrame({ width: WIDTH, height: HEIGHT, fps: FPS, timestampUs: 0, data });
  return number;
}

// Sleeps `ns` without spinning, so the bridge's consumer thread keeps its
// core; the event loop waits meanwhile, as during a renderer's frame.
const napCell = new Int32Array(new SharedArrayBuffer(4));
function nap(ns) {
  if (ns > 0n) {
    Atomics.wait(napCell, 0, 0, Number(ns) / 1e6);
  }
}

// Pushes `count` frames at `fps`, pacing on the clock; calls
// `onPush(number, t0, t1)` with the times before and after pushFrame.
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
    nap(due - hostNow());
    const t0 = hostNow();
    last = t0;
    const number = pushNumbered();
    onPush(number, t0, hostNow());
    // Let the event loop read the viewers' reports now and then.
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
  return Number(fields[11]) + Number(fields[12]);  // utime + stime, every thread
}
// The process's CPU over `seconds`, in percent of a core.
async function cpuShare(pid, seconds) {
  const ticks = cpuTicks(pid);
  const began = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const elapsed = Number(process.hrtime.bigint() - began) / 1e9;
  return ((cpuTicks(pid) - ticks) / CLOCK_TICKS / elapsed) * 100;
}
// Consume requests a second over `seconds`.
async function requestRate(seconds) {
  const count = consumeRequests();
  const began = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const elapsed = Number(process.hrtime.bigint() - began) / 1e9;
  return (consumeRequests() - count) / elapsed;
}
// Resident size in MB, with its private part and its shared part (the
// frames' memory blocks, which the platform recycles).
function resident(pid = 'self') {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`${name}:\\s+(\\d+)`).exec(status)[1]) / 1024;
  return { rss: field('VmRSS'), anon: field('RssAnon'), shared: field('RssShmem') };
}

const report = [];
// A goal line ends in "met" or "missed"; a figure without a goal in neither.
function figure(name, text, met) {
  const verdict = met === undefined ? '' : met ? ': met' : ': missed';
  report.push(`${name.padEnd(8)} ${text}${verdict}`);
  console.log(report.at(-1));
}
function baseline(name) {
  const memcpyNs = memcpyMedianNs();
  console.log(`${name.padEnd(8)} memcpy of one frame before it: median ${ms(memcpyNs).toFixed(3)} ms`);
  return memcpyNs;
}
function progress(name, round, text) {
  console.log(`${name.padEnd(8)}   round ${round + 1}/${rounds}: ${text}`);
}

async function restart() {
  bridge.stop();
  bridge.start(CONFIG);
  await sleep(100);
}

// Latencies (ns) of the frames pushed, over every viewer's receipts.
function latencies(pushedAt, viewers) {
  const values = [];
  for (const viewer of viewers) {
    const receipts = producerReceipts(viewer.frameTimes, viewer.from);
    for (const [number, t0] of pushedAt) {
      if (receipts.has(number)) {
        values.push(Number(receipts.get(number) - t0));
      }
    }
  }
  return values;
}

// 300 frames at 30 fps with the viewers given; the extension's CPU over 8 s of it.
async function pushRound(viewers, extension) {
  await restart();
  for (const viewer of viewers) {
    viewer.from = fs.statSync(viewer.frameTimes).size;
  }
  const pushedAt = new Map();
  const calls = [];
  const pushing = pushAt(30, 300, (number, t0, t1) => {
    pushedAt.set(number, t0);
    calls.push(Number(t1 - t0));
  });
  await sleep(1000);
  const cpu = await cpuShare(extension.pid, 8);
  await pushing;
  await sleep(500);
  const { framesDropped } = await bridge.getStatus();
  const values = latencies(pushedAt, viewers);
  return { p50: percentile(values, 0.5), p99: percentile(values, 0.99), seen: values.length,
    expected: pushedAt.size * viewers.length, cpu, call: median(calls), dropped: framesDropped };
}

async function latency({ viewers, extension }) {
  const memcpyNs = baseline('latency');
  const p50s = [];
  const p99s = [];
  const callTimes = [];
  for (let round = 0; round < rounds; round++) {
    const { p50, p99, seen, expected, call } = await pushRound(viewers.slice(0, 1), extension);
    p50s.push(p50 / memcpyNs);
    p99s.push(p99 / memcpyNs);
    callTimes.push(call / memcpyNs);
    progress('latency', round, `${seen}/${expected} frames seen, p50 ${ms(p50).toFixed(2)} ms, ` +
      `p99 ${ms(p99).toFixed(2)} ms; the pushFrame call itself ${ms(call).toFixed(3)} ms`);
  }
  const p50 = median(p50s);
  const p99 = median(p99s);
  figure('latency', `pushFrame to viewer at 30 fps, median of ${rounds}: p50 ${p50.toFixed(1)} memcpy ` +
    `(${ms(p50 * memcpyNs).toFixed(2)} ms; rounds ${list(p50s, 1)}); goal p50 <= 4.5 memcpy`, p50 <= 4.5);
  figure('latency', `pushFrame to viewer at 30 fps, median of ${rounds}: p99 ${p99.toFixed(1)} memcpy ` +
    `(${ms(p99 * memcpyNs).toFixed(2)} ms; rounds ${list(p99s, 1)}); goal p99 <= 15 memcpy`, p99 <= 15);
  // The part of the latency spent in the call, copying the frame at 30 fps.
  const call = median(callTimes);
  figure('latency', `of which the pushFrame call at 30 fps, median of ${rounds}: ${call.toFixed(1)} memcpy ` +
    `(${ms(call * memcpyNs).toFixed(3)} ms)`);
}

// Whether `fps` holds for `seconds` with every frame reaching the viewer.
async function sustains(fps, seconds, viewer) {
  await restart();
  const from = fs.statSync(viewer.frameTimes).size;
  const count = Math.round(fps * seconds);
  const first = nextNumber;
  const took = await pushAt(fps, count);
  await sleep(500);
  const { framesDropped } = await bridge.getStatus();
  const receipts = producerReceipts(viewer.frameTimes, from);
  let seen = 0;
  for (let n = first; n < first + count; n++) {
    seen += receipts.has(n) ? 1 : 0;
  }
  const actual = count / took;
  const why = [];
  if (framesDropped > 0) {
    why.push(`the bridge dropped ${framesDropped}`);
  }
  if (count - framesDropped > seen) {
    why.push(`the viewer missed ${count - framesDropped - seen} the camera took`);
  }
  if (actual < fps * 0.97) {
    why.push(`the producer reached only ${actual.toFixed(0)} fps`);
  }
  return { ok: why.length === 0, why: why.join(', ') };
}

const RATES = [60, 120, 180, 240, 270, 300, 330, 360, 420, 500, 600, 750, 900, 1000, 1200, 1500, 2000];
async function rate({ viewers }) {
  const memcpyNs = baseline('rate');
  const held = [];
  for (let round = 0; round < rounds; round++) {
    // Upwards in 2 s trials to the first rate that fails, then down from
    // the last that passed until one holds for 10 s.
    let best = -1;
    let failed = null;
    for (let i = 0; i < RATES.length; i++) {
      const trial = await sustains(RATES[i], 2, viewers[0]);
      if (!trial.ok) {
        failed = `${RATES[i]} fps failed within 2 s (${trial.why})`;
        break;
      }
      best = i;
    }
    let confirmed = 0;
    const tenSecondFailures = [];
    for (let i = best; i >= 0 && confirmed === 0; i--) {
      const trial = await sustains(RATES[i], 10, viewers[0]);
      if (trial.ok) {
        confirmed = RATES[i];
      } else {
        tenSecondFailures.push(`${RATES[i]} fps failed within 10 s (${trial.why})`);
      }
    }
    held.push(confirmed);
    progress('rate', round, `held ${confirmed} fps for 10 s; ` +
      `${[...tenSecondFailures, failed ?? `every rate up to ${RATES.at(-1)} fps held 2 s`].join('; ')}`);
  }
  const fps = median(held);
  figure('rate', `highest rate held 10 s with no frame dropped, median of ${rounds}: ${fps} fps ` +
    `(rounds ${held.join(', ')}; a frame period of ${fps ? (1e9 / fps / memcpyNs).toFixed(1) : '-'} memcpy; ` +
    `rates tried ${RATES[0]} to ${RATES.at(-1)}); goal >= 300 fps`, fps >= 300);
}

async function requests() {
  const memcpyNs = baseline('requests');
  const stopped = [];
  const idle = [];
  const producing = [];
  for (let round = 0; round < rounds; round++) {
    bridge.stop();
    await sleep(500);
    stopped.push(await requestRate(3));
    bridge.start(CONFIG);
    await sleep(1500);  // the producer idle for over a second
    idle.push(await requestRate(5));
    const pushing = pushAt(30, 300);
    await sleep(1000);
    producing.push(await requestRate(8));
    await pushing;
    if (producing.at(-1) === 0) {
      throw new Error(`no consume request was counted in ${consumeCountFile}`);
    }
    progress('requests', round, `sink stopped ${stopped.at(-1).toFixed(1)}/s, started and idle ` +
      `${idle.at(-1).toFixed(1)}/s, producer at 30 fps ${producing.at(-1).toFixed(1)}/s`);
  }
  const idleRate = median(idle);
  const busyRate = median(producing);
  const per = (perSecond) => (perSecond > 0 ? `, one per ${(1e9 / perSecond / memcpyNs).toFixed(0)} memcpy` : '');
  figure('requests', `consume requests with the sink stopped, median of ${rounds}: ${median(stopped).toFixed(1)}/s`);
  figure('requests', `consume requests with the sink started, producer idle for over a second, median of ` +
    `${rounds}: ${idleRate.toFixed(1)}/s (rounds ${list(idle, 1)}${per(idleRate)}); goal <= 40/s`, idleRate <= 40);
  figure('requests', `consume requests with the producer at 30 fps, median of ${rounds}: ` +
    `${busyRate.toFixed(1)}/s (rounds ${list(producing, 1)}${per(busyRate)}); goal <= 400/s`, busyRate <= 400);
}

async function cpu({ extension }) {
  const memcpyNs = baseline('cpu');
  const stopped = [];
  const idle = [];
  const busy = [];
  for (let round = 0; round < rounds; round++) {
    bridge.stop();
    await sleep(3000);  // past the 2 s in which producer frames still hold black back
    stopped.push(await cpuShare(extension.pid, 8));
    bridge.start(CONFIG);
    await sleep(1500);
    idle.push(await cpuShare(extension.pid, 8));
    const pushing = pushAt(30, 300);
    await sleep(1000);
    busy.push(await cpuShare(extension.pid, 8));
    await pushing;
    progress('cpu', round, `sink stopped ${stopped.at(-1).toFixed(2)}%, started and idle ` +
      `${idle.at(-1).toFixed(2)}%, producer at 30 fps ${busy.at(-1).toFixed(2)}%`);
  }
  // A thirtieth of a second in memcpy-times, to set the shares beside it.
  const perFrame = (share) => `${((share / 100) * (1e9 / 30) / memcpyNs).toFixed(2)} memcpy a frame`;
  const line = (what, values, goal) => {
    const share = median(values);
    figure('cpu', `extension with one viewer, ${what}, median of ${rounds}: ${share.toFixed(2)}% of a core ` +
      `(${perFrame(share)}; rounds ${list(values)}); goal <= ${goal}%`, share <= goal);
  };
  line('sink stopped', stopped, 1);
  line('sink started and idle', idle, 2);
  line('producer at 30 fps', busy, 3);
}

async function viewerCounts(run) {
  const memcpyNs = baseline('viewers');
  const results = [];
  for (const count of [1, 2, 4, 8]) {
    while (run.viewers.length < count) {
      run.viewers.push(startViewer(path.join(runtime, `frame-times-${run.viewers.length + 1}.txt`)));
    }
    await Promise.all(run.viewers.map((viewer) => viewer.started));
    await sleep(1000);
    const p50s = [];
    const p99s = [];
    const cpus = [];
    for (let round = 0; round < rounds; round++) {
      const { p50, p99, seen, expected, cpu: share } = await pushRound(run.viewers.slice(0, count), run.extension);
      p50s.push(ms(p50));
      p99s.push(ms(p99));
      cpus.push(share);
      progress('viewers', round, `${count} viewers: ${seen}/${expected} frames seen, p50 ${ms(p50).toFixed(2)} ms, ` +
        `p99 ${ms(p99).toFixed(2)} ms, extension ${share.toFixed(2)}%`);
    }
    const result = { count, p50: median(p50s), p99: median(p99s), cpu: median(cpus) };
    results.push(result);
    figure('viewers', `${count} viewer${count > 1 ? 's' : ''}, producer at 30 fps, median of ${rounds}: ` +
      `p50 ${result.p50.toFixed(2)} ms (${(result.p50 * 1e6 / memcpyNs).toFixed(1)} memcpy), ` +
      `p99 ${result.p99.toFixed(2)} ms (${(result.p99 * 1e6 / memcpyNs).toFixed(1)} memcpy), ` +
      `extension ${result.cpu.toFixed(2)}% of a core`);
  }
  // The least-squares slope over the four counts: what each viewer adds.
  const slope = (key) => {
    const meanCount = results.reduce((sum, r) => sum + r.count, 0) / results.length;
    const meanValue = results.reduce((sum, r) => sum + r[key], 0) / results.length;
    const covariance = results.reduce((sum, r) => sum + (r.count - meanCount) * (r[key] - meanValue), 0);
    return covariance / results.reduce((sum, r) => sum + (r.count - meanCount) ** 2, 0);
  };
  figure('viewers', `each viewer more (slope over 1 to 8): p50 ${slope('p50').toFixed(3)} ms, ` +
    `p99 ${slope('p99').toFixed(3)} ms, extension ${slope('cpu').toFixed(2)}% of a core`);
  // The later figures have one viewer again.
  for (const viewer of run.viewers.splice(1)) {
    viewer.child.kill('SIGTERM');
    await Promise.race([viewer.child.exited, sleep(3000)]);
  }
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
  baseline('memory');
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

// A load beside the road: `loops` busy loops, and with `builds` a stream of
// short-lived processes (four at a time, as a build's compilers come and go).
// Each is a process group of its own, ended with the load, and each ends by
// itself once this process has gone, however it went.
function startLoad({ loops, builds }) {
  const children = [];
  const alive = `kill -0 ${process.pid} 2>/dev/null`;
  const run = (script) => children.push(spawn('/bin/sh', ['-c', script], { stdio: 'ignore', detached: true }));
  for (let i = 0; i < loops; i++) {
    run(`while ${alive}; do :; done`);
  }
  if (builds) {
    run(`while ${alive}; do for j in 1 2 3 4; do /bin/true & done; wait; done`);
  }
  return () => {
    for (const child of children) {
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // gone already
      }
    }
  };
}

async function busy({ viewers, extension }) {
  const loops = 2 * os.availableParallelism();
  for (const builds of [false, true]) {
    const what = builds ? `${loops} busy loops and a stream of short processes` : `${loops} busy loops`;
    const stopLoad = startLoad({ loops, builds });
    const seen = [];
    const p50s = [];
    const p99s = [];
    try {
      await sleep(1000);
      for (let round = 0; round < rounds; round++) {
        const result = await pushRound(viewers.slice(0, 1), extension);
        seen.push(result.seen);
        p50s.push(ms(result.p50));
        p99s.push(ms(result.p99));
        progress('busy', round, `${what}: ${result.seen}/${result.expected} frames seen ` +
          `(${result.dropped} dropped by the bridge), ` +
          `p50 ${p50s.at(-1).toFixed(2)} ms, p99 ${p99s.at(-1).toFixed(2)} ms`);
      }
    } finally {
      stopLoad();
    }
    const fewest = Math.min(...seen);
    const p50 = median(p50s);
    figure('busy', `beside ${what}, ${rounds} rounds of 300 frames at 30 fps: fewest seen ${fewest}/300 ` +
      `(rounds ${seen.join(', ')}); goal >= 299`, fewest >= 299);
    figure('busy', `beside ${what}: p50 ${p50.toFixed(2)} ms (rounds ${list(p50s)}), p99 ` +
      `${median(p99s).toFixed(2)} ms (rounds ${list(p99s)}); goal p50 <= 3 ms`, p50 <= 3);
  }
}

async function main() {
  console.log(`memcpy   one frame (${FRAME_BYTES} bytes): median ${ms(memcpyMedianNs()).toFixed(3)} ms`);
  const extension = await startCamera({ ...process.env, KESTRO_STANDIN_CONSUME_COUNT_FILE: consumeCountFile });
  const viewers = [startViewer(path.join(runtime, 'frame-times-1.txt'))];
  await viewers[0].started;
  bridge.start(CONFIG);
  const run = { viewers, extension };
  const figures = { latency, rate, requests, cpu, viewers: viewerCounts, memory, busy };
  for (const name of wanted) {
    await figures[name](run);
  }
  console.log(`memcpy   again at the end: median ${ms(memcpyMedianNs()).toFixed(3)} ms`);
  if (report.length > 1) {
    console.log(`\nSummary\n${report.join('\n')}`);
  }
}

main().catch((error) => {
  console.error(`road.bench: ${error.stack}`);
  process.exitCode = 1;
}).finally(shutdown);
