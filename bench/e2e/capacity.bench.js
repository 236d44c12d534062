'use strict';
// The camera under a crowd, each figure beside a memcpy of one frame taken
// in the same run:
//   viewers  64 viewers open the camera before the application does, then
//            the application pushes at 30 fps for 60 s: viewers served, frames
//            each got, the extension's CPU and its share per viewer
//   churn    one viewer reads on while clients connect, start the source
//            stream and go, 50,000 times: the extension's memory and CPU
//            with that one viewer, before and after (2,000 cycles first to warm up)
// KESTRO_BUILD_DIR=build node bench/e2e/capacity.bench.js [--viewers N] [--seconds S] [--cycles N] [viewers churn]
// A missed goal is a figure ("missed"), not a failure; only a run that cannot
// measure exits non-zero.
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const { parseArgs } = require('node:util');
const { setTimeout: sleep } = require('node:timers/promises');

const { values: options, positionals } = parseArgs({
  options: { viewers: { type: 'string', default: '64' }, seconds: { type: 'string', default: '60' },
    cycles: { type: 'string', default: '50000' } },
  allowPositionals: true,
});
const VIEWERS = Number(options.viewers);
const SECONDS = Number(options.seconds);
const CYCLES = Number(options.cycles);
const WARM_CYCLES = 2000;
const wanted = positionals.length > 0 ? positionals : ['viewers', 'churn'];
if (![VIEWERS, SECONDS, CYCLES].every((n) => Number.isInteger(n) && n > 0) ||
    wanted.some((name) => !['viewers', 'churn'].includes(name))) {
  console.error('usage: capacity.bench.js [--viewers N] [--seconds S] [--cycles N] [viewers churn]');
  process.exit(64);
}

const { root, buildDir, runtime, bridge, start, startCamera, shutdown } = require('./roadProcesses').roadProcesses('kestro-capacity-');
const control = require(path.join(buildDir, 'platform', 'KestroTestControl.node'));
const pattern = require(path.join(root, 'tools', 'testPattern.js'));
const { CONFIG, WIDTH, HEIGHT, FPS } = require(path.join(root, 'lib', 'videoFormat.js'));
const TICKS_PER_SECOND = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

// The median of 200 timed copies of one frame, after 20 to warm up, in ms.
function frameMemcpyMs() {
  const from = Buffer.from(pattern.drawPattern(2));
  const into = Buffer.alloc(pattern.FRAME_BYTES);
  const took = Array.from({ length: 220 }, () => {
    const t = process.hrtime.bigint();
    control.memcpy(into, from);
    return Number(process.hrtime.bigint() - t) / 1e6;
  }).slice(20).sort((a, b) => a - b);
  return took[took.length >> 1];
}

function processTicks(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(fields[11]) + Number(fields[12]);
}
// Percent of a core that `pid` used while `during` ran.
async function cpuWhile(pid, during) {
  const ticks = processTicks(pid);
  const t = process.hrtime.bigint();
  await during();
  const seconds = Number(process.hrtime.bigint() - t) / 1e9;
  return ((processTicks(pid) - ticks) / TICKS_PER_SECOND / seconds) * 100;
}
function residentKB(pid) {
  return Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
}

const summary = [];
function figure(text, met) {
  summary.push(`${text}${met === undefined ? '' : met ? ': met' : ': missed'}`);
  console.log(summary.at(-1));
}
function machineLoad() {
  return fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
}

function viewer(index) {
  const frameTimes = path.join(runtime, `viewer-${index}.txt`);
  const child = start(path.join(buildDir, 'tools', 'kestro-viewer'),
    ['--json', '--wait-for-camera', '30', '--frame-times', frameTimes]);
  const started = new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      if (JSON.parse(line).type === 'started') {
        resolve();
      }
    });
    child.exited.then((code) => reject(new Error(`viewer ${index} ended (${code}) before it read a frame`)));
  });
  return { child, frameTimes, started };
}
// The producer frame numbers a viewer has written down.
function producerNumbers(frameTimes) {
  const seen = new Set();
  for (const line of fs.readFileSync(frameTimes, 'utf8').split('\n')) {
    const [kind, number] = line.split(' ');
    if (kind === 'producer' && number !== '-') {
      seen.add(Number(number));
    }
  }
  return seen;
}
async function endAll(children) {
  for (const child of children) {
    child.kill('SIGTERM');
  }
  await Promise.all(children.map((child) => Promise.race([child.exited, sleep(3000)])));
}

// Pushes numbered frames at 30 fps for `seconds`, paced on the clock; the
// numbers pushed and how many the bridge took.
async function push30(seconds) {
  const data = pattern.drawPattern(0);
  const first = 1_000_000;
  const count = seconds * 30 + 1;
  const began = process.hrtime.bigint();
  const before = (await bridge.getStatus()).framesReceived;
  for (let i = 0; i < count; i++) {
    const due = began + BigInt(Math.round((i * 1e9) / 30));
    const wait = Number(due - process.hrtime.bigint()) / 1e6;
    if (wait > 0) {
      await sleep(wait);
    }
    pattern.stampNumber(data, first + i);
    bridge.pushFrame({ width: WIDTH, height: HEIGHT, fps: FPS, timestampUs: 0, data });
  }
  return { first, count, taken: (await bridge.getStatus()).framesReceived - before };
}

async function viewers(extension) {
  const memcpy = frameMemcpyMs();
  console.log(`viewers: memcpy of one frame before it ${memcpy.toFixed(3)} ms; load ${machineLoad()}`);
  const crowd = Array.from({ length: VIEWERS }, (_, index) => viewer(index + 1));
  await Promise.all(crowd.map((one) => one.started));
  await sleep(1000);
  // The application comes last, as when video programs were open first.
  bridge.start(CONFIG);
  await sleep(500);
  let pushed;
  const cpu = await cpuWhile(extension.pid, async () => {
    pushed = await push30(SECONDS);
  });
  await sleep(1000);
  let whole = 0;
  let missed = 0;
  for (const one of crowd) {
    const seen = producerNumbers(one.frameTimes);
    let lacking = 0;
    for (let number = pushed.first; number < pushed.first + pushed.taken; number++) {
      lacking += seen.has(number) ? 0 : 1;
    }
    whole += lacking === 0 ? 1 : 0;
    missed += lacking;
  }
  bridge.stop();
  await endAll(crowd.map((one) => one.child));
  const perViewer = cpu / VIEWERS;
  const perViewerMemcpy = ((perViewer / 100) * (1000 / 30)) / memcpy;
  figure(`viewers: ${VIEWERS} viewers and then the application, ${pushed.count} frames pushed at 30 fps ` +
    `(${SECONDS} s), ${pushed.taken} taken: ${whole} of ${VIEWERS} viewers got every one, ` +
    `${missed} deliveries missed; goal every viewer every frame`, whole === VIEWERS && pushed.taken === pushed.count);
  figure(`viewers: extension CPU ${cpu.toFixed(1)}% of a core, ${perViewer.toFixed(2)}% per viewer ` +
    `(${perViewerMemcpy.toFixed(3)} memcpy per frame per viewer; memcpy ${memcpy.toFixed(3)} ms)`);
}

async function churn(extension) {
  const reader = viewer('churn');
  await reader.started;
  const sample = async () => ({ cpu: await cpuWhile(extension.pid, () => sleep(5000)),
    kB: residentKB(extension.pid) });
  const endpoint = path.join(runtime, 'endpoints', `${extension.pid}.sock`);
  const cycle = async (count, echo) => {
    const client = start(path.join(buildDir, 'bench', 'e2e', 'kestro-churn-client'), [endpoint, String(count)]);
    readline.createInterface({ input: client.stdout }).on('line', (line) => echo &&
      console.log(`churn:   ${line}: extension resident ${residentKB(extension.pid)} kB`));
    const code = await client.exited;
    if (code !== 0) {
      throw new Error(`the churn client ended with ${code}`);
    }
  };
  // Warm: the C library keeps freed thread stacks and arenas for reuse.
  await cycle(WARM_CYCLES, false);
  await sleep(1000);
  const memcpyBefore = frameMemcpyMs();
  console.log(`churn: memcpy of one frame before it ${memcpyBefore.toFixed(3)} ms; load ${machineLoad()}`);
  const before = await sample();
  const began = process.hrtime.bigint();
  await cycle(CYCLES, true);
  const took = Number(process.hrtime.bigint() - began) / 1e9;
  await sleep(1000);
  const after = await sample();
  const memcpyAfter = frameMemcpyMs();
  await endAll([reader.child]);
  const grown = after.kB - before.kB;
  figure(`churn: ${CYCLES} connect, start, disconnect cycles (after ${WARM_CYCLES} to warm up) in ${took.toFixed(1)} s: extension resident ` +
    `${before.kB} kB before, ${after.kB} kB after (${((grown * 1024) / CYCLES).toFixed(1)} bytes per cycle); ` +
    'goal under 1 MB grown', grown < 1024);
  figure(`churn: extension CPU with one viewer ${before.cpu.toFixed(2)}% of a core before, ` +
    `${after.cpu.toFixed(2)}% after (memcpy ${memcpyBefore.toFixed(3)} ms before, ${memcpyAfter.toFixed(3)} ms after); ` +
    'goal no more than 0.5 points higher', after.cpu <= before.cpu + 0.5);
}

async function main() {
  const extension = await startCamera();
  const figures = { viewers, churn };
  for (const name of wanted) {
    await figures[name](extension);
  }
  console.log(`\nSummary (load ${machineLoad()})\n${summary.join('\n')}`);
}

main().catch((error) => {
  console.error(`capacity.bench: ${error.stack}`);
  process.exitCode = 1;
}).finally(shutdown);
