'use strict';
// A long run of the road (bridge in this process, the extension and a viewer
// in processes of their own): the extension's memory, descriptors and
// mappings after 100,000 frames at a sustained rate, against where they were
// once warm. Goal: flat (resident growth < 2 MB, no more descriptors, no
// more mappings of frame blocks than the recycler may keep).
//   KESTRO_BUILD_DIR=build node bench/e2e/soak.bench.js [--frames N] [--fps N]
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const { setTimeout: sleep, setImmediate: breathe } = require('node:timers/promises');

const root = path.resolve(__dirname, '..', '..');
const { wholeNumberOptions } = require('./wholeNumberOptions');
const buildDir = path.resolve(root, process.env.KESTRO_BUILD_DIR || 'build');
const pattern = require(path.join(root, 'tools', 'testPattern.js'));

const { frames: FRAMES, fps: FPS } = wholeNumberOptions('soak.bench', { frames: 100000, fps: 240 });
const WARM_UP = 3000;
const FREE_BLOCKS_KEPT = 8;  // the recycler keeps at most this many free blocks of a size

const { bridge, start, startCamera, shutdown } = require('./roadProcesses').roadProcesses('kestro-soak-');
const { CONFIG, WIDTH, HEIGHT, FPS: FORMAT_FPS } = require(path.join(root, 'lib', 'videoFormat.js'));
const hostNow = () => process.hrtime.bigint();

// What the kernel says a process holds.
function usage(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`${name}:\\s+(\\d+)`).exec(status)[1]) / 1024;
  const maps = fs.readFileSync(`/proc/${pid}/maps`, 'utf8').trim().split('\n');
  return {
    rss: field('VmRSS'),
    anon: field('RssAnon'),
    descriptors: fs.readdirSync(`/proc/${pid}/fd`).length,
    mappings: maps.length,
    blocks: maps.filter((line) => line.includes('/memfd:')).length,
  };
}
const describe = (u) => `RSS ${u.rss.toFixed(1)} MB (private ${u.anon.toFixed(1)}), ${u.descriptors} descriptors, ` +
  `${u.mappings} mappings (${u.blocks} of frame blocks)`;

let nextNumber = 1;
const data = pattern.drawPattern(0);
// Pushes `count` frames at FPS, sleeping between them (never spinning).
async function push(count) {
  const interval = 1e9 / FPS;
  const began = hostNow();
  for (let i = 0; i < count; i++) {
    const due = began + BigInt(Math.round(i * interval));
    const wait = Number(due - hostNow()) / 1e6;
    if (wait >= 1) {
      await sleep(Math.floor(wait));
    } else if (i % 16 === 0) {
      await breathe();
    }
    pattern.stampNumber(data, nextNumber++);
    bridge.pushFrame({ width: WIDTH, height: HEIGHT, fps: FORMAT_FPS, timestampUs: 0, data });
  }
  return Number(hostNow() - began) / 1e9;
}

async function main() {
  const extension = await startCamera();
  const viewer = start(path.join(buildDir, 'tools', 'kestro-viewer'), ['--json', '--wait-for-camera', '20']);
  let seen = null;
  await new Promise((resolve) => {
    readline.createInterface({ input: viewer.stdout }).on('line', (line) => {
      const event = JSON.parse(line);
      if (event.type === 'started') {
        resolve();
      } else if (event.type === 'tick') {
        seen = event;
      }
    });
  });
  bridge.start(CONFIG);
  await push(WARM_UP);
  await sleep(500);
  const first = usage(extension.pid);
  const counts = await bridge.getStatus();
  const seenAtStart = seen ? seen.total.producer : 0;
  console.log(`soak     warm after ${WARM_UP} frames: ${describe(first)}`);
  const step = Math.max(1, Math.round(FRAMES / 5));
  let pushed = 0;
  let seconds = 0;
  while (pushed < FRAMES) {
    const count = Math.min(step, FRAMES - pushed);
    seconds += await push(count);
    pushed += count;
    console.log(`soak     after ${pushed} frames: ${describe(usage(extension.pid))}`);
  }
  await sleep(1500);
  const last = usage(extension.pid);
  const end = await bridge.getStatus();
  const taken = end.framesReceived - counts.framesReceived;
  const dropped = end.framesDropped - counts.framesDropped;
  const grown = last.rss - first.rss;
  const flat = grown < 2 && last.descriptors - last.blocks <= first.descriptors - first.blocks &&
    last.blocks <= first.blocks + FREE_BLOCKS_KEPT;
  console.log(`soak     ${pushed} frames at ${(pushed / seconds).toFixed(0)} fps (${taken} taken, ${dropped} dropped; ` +
    `the viewer saw ${seen ? seen.total.producer - seenAtStart : '?'} of them): resident ${grown >= 0 ? '+' : ''}` +
    `${grown.toFixed(2)} MB, descriptors ${last.descriptors - first.descriptors >= 0 ? '+' : ''}` +
    `${last.descriptors - first.descriptors}, mappings ${last.mappings - first.mappings >= 0 ? '+' : ''}` +
    `${last.mappings - first.mappings} (frame blocks ${last.blocks - first.blocks >= 0 ? '+' : ''}` +
    `${last.blocks - first.blocks}); goal flat: ${flat ? 'met' : 'missed'}`);
}

main().catch((error) => {
  console.error(`soak.bench: ${error.stack}`);
  process.exitCode = 1;
}).finally(shutdown);
