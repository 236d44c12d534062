'use strict';
// Draws an animated picture with a canvas (@napi-rs/canvas, prebuilt Skia)
// and pushes it to Kestro Camera at 30 fps.
//
//   node main.js [--seconds N]             the real camera (macOS): install, then push
//   node main.js --simulate [--seconds N]  Linux: a simulated camera of its own; reads it
//                                          back as a video program and checks what arrived
//
// Frames are drawn on threads of their own (drawer.js), ahead of time, and
// the frames read back are digested on another (digester.js), so that the
// pushes keep 30 fps however long a frame takes to draw or check.
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');
const { parseArgs } = require('node:util');
const { Worker } = require('node:worker_threads');

const WIDTH = 1280;
const HEIGHT = 720;
const FPS = 30;
const PERIOD_MS = 1000 / FPS;
const CONFIG = { width: WIDTH, height: HEIGHT, fps: FPS, pixelFormat: 'bgra' };
// Threads that draw frames in turn, each up to two ahead: a slow frame is
// drawn while the others' are pushed.
const DRAWERS = 3;
const AHEAD = 2 * DRAWERS;
const EXIT_USAGE = 64;

const USAGE = `Usage: node main.js [--simulate] [--seconds N]
  --simulate   Linux: start a simulated camera of its own, read the frames back as a
               video program would and check them (exits 1 unless they arrived as pushed)
  --seconds N  how long to push frames (default 10, at least one frame period: 1/${FPS} s)
  -h, --help   show this text
`;

class UsageError extends Error {}

function options(args) {
  let values;
  try {
    ({ values } = parseArgs({
      args,
      options: {
        seconds: { type: 'string', default: '10' },
        simulate: { type: 'boolean', default: false },
        help: { type: 'boolean', short: 'h', default: false },
      },
    }));
  } catch (error) {
    throw new UsageError(error.message);
  }
  if (values.help) {
    return { help: true };
  }
  const seconds = Number(values.seconds);
  if (!(seconds > 0 && Number.isFinite(seconds))) {
    throw new UsageError(`--seconds: "${values.seconds}" is not a positive number`);
  }
  // A frame is pushed once per frame period: a shorter run would push none.
  if (seconds < 1 / FPS) {
    throw new UsageError(`--seconds: ${values.seconds} is shorter than one frame period ` +
      `(1/${FPS} s, ${PERIOD_MS.toFixed(1)} ms), so no frame would be pushed`);
  }
  return { seconds, simulate: values.simulate };
}

// Frames in order from the drawing threads; `frame(n)` resolves with frame
// n's bytes (and digest), asking for the ones after it.
class FrameSource {
  constructor(count, { digests }) {
    this.count = count;
    this.pending = new Map();
    this.asked = 0;
    this.workers = Array.from({ length: DRAWERS }, () => {
      const worker = new Worker(path.join(__dirname, 'drawer.js'),
        { workerData: { width: WIDTH, height: HEIGHT, fps: FPS, digests } });
      worker.on('message', ({ n, digest, data }) => this.pending.get(n).resolve({ digest, data }));
      worker.on('error', (error) => {
        for (const waiting of this.pending.values()) {
          waiting.reject(error);
        }
      });
      return worker;
    });
    this.askUpTo(AHEAD);
  }

  askUpTo(end) {
    for (; this.asked < Math.min(end, this.count); this.asked++) {
      const n = this.asked;
      let resolve;
      let reject;
      const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
      promise.catch(() => {});
      this.pending.set(n, { promise, resolve, reject });
      this.workers[n % DRAWERS].postMessage({ n });
    }
  }

  async frame(n) {
    this.askUpTo(n + 1 + AHEAD);
    const frame = await this.pending.get(n).promise;
    this.pending.delete(n);
    return frame;
  }

  close() {
    return Promise.all(this.workers.map((worker) => worker.terminate()));
  }
}

async function waitUntilActive(camera) {
  const deadline = Date.now() + 60000;
  for (;;) {
    const status = await camera.getStatus();
    if (status.cameraStatus === 'active') {
      return;
    }
    if (status.cameraStatus === 'error' || Date.now() > deadline) {
      throw new Error(`the camera is not active: ${status.cameraStatus} (${status.reason})`);
    }
    await sleep(250);
  }
}

// Pushes `count` frames at 30 fps, each at its time; `onFrame` sees each
// frame's digest. Returns the pushes' cadence.
async function pushFrames(camera, count, onFrame, stopped) {
  const source = new FrameSource(count, { digests: Boolean(onFrame) });
  const times = [];
  try {
    let began = performance.now();
    for (let n = 0; n < count && !stopped(); n++) {
      const { digest, data } = await source.frame(n);
      const late = performance.now() - (began + n * PERIOD_MS);
      if (late > PERIOD_MS) {
        // Behind by more than a frame: go on from now rather than push a burst.
        began += late;
      } else if (late < 0) {
        await sleep(-late);
      }
      onFrame?.(digest);
      times.push(performance.now());
      camera.pushFrame({ width: WIDTH, height: HEIGHT, fps: FPS, timestampUs: Math.round(n * 1e6 / FPS), data });
    }
  } finally {
    await source.close();
  }
  const gaps = times.slice(1).map((t, i) => t - times[i]);
  const seconds = times.length > 1 ? (times.at(-1) - times[0]) / 1000 : 0;
  return { pushes: times.length, seconds, fps: seconds > 0 ? (times.length - 1) / seconds : 0,
    longestGapMs: gaps.length > 0 ? Math.max(...gaps) : 0 };
}

// Digests of the frames read back, taken on a thread of their own
// (digester.js); `digest(bytes)` hands the bytes over.
class Digests {
  constructor() {
    this.next = 0;
    this.waiting = new Map();
    this.worker = new Worker(path.join(__dirname, 'digester.js'));
    this.worker.on('message', ({ id, digest }) => {
      this.waiting.get(id).resolve(digest);
      this.waiting.delete(id);
    });
    this.worker.on('error', (error) => {
      for (const waiting of this.waiting.values()) {
        waiting.reject(error);
      }
    });
  }

  digest(bytes) {
    const id = this.next++;
    const done = new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject }));
    const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
    const data = whole ? bytes.buffer : bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
    this.worker.postMessage({ id, data }, [data]);
    return done;
  }

  close() {
    return this.worker.terminate();
  }
}

// The camera's status once what the reader accounts for (`accounted()`) has
// caught up with the frames the camera took, or after a while.
async function settled(camera, accounted) {
  const deadline = Date.now() + 3000;
  await sleep(300);
  for (;;) {
    const status = await camera.getStatus();
    if (!accounted || accounted() >= status.framesReceived || Date.now() > deadline) {
      return status;
    }
    await sleep(50);
  }
}

async function waitForBlackAfterProducer(reader, arrived) {
  const before = arrived.black;
  const deadline = Date.now() + 10000;
  while (arrived.black === before && Date.now() < deadline && !reader.ended) {
    await sleep(20);
  }
}

async function main() {
  const { help, seconds, simulate } = options(process.argv.slice(2));
  if (help) {
    process.stdout.write(USAGE);
    return 0;
  }
  let interrupted = false;
  process.once('SIGINT', () => { interrupted = true; });
  process.once('SIGTERM', () => { interrupted = true; });

  let simulated;
  let reader;
  if (simulate) {
    const { startCamera } = require('kestro-camera-bridge/simulator');
    simulated = await startCamera();
    // Before the bridge first looks: this process is now the simulated application.
    Object.assign(process.env, simulated.env);
    reader = await simulated.openReader();
  }
  const camera = require('kestro-camera-bridge');
  const pushed = new Set();
  const digests = reader && new Digests();
  const checks = [];
  // What the reader delivered, and what it counted as dropped next to producer frames.
  const arrived = { producer: 0, matching: 0, black: 0, droppedWhileProducing: 0 };
  let status;
  let reading;
  try {
    if (!simulate) {
      const result = camera.install();
      if (!result.ok) {
        throw new Error(`install failed: ${result.error}`);
      }
      await waitUntilActive(camera);
    }
    camera.prepare(CONFIG);
    camera.start(CONFIG);
    if (reader) {
      reading = (async () => {
        let last = null;
        for await (const frame of reader) {
          arrived[frame.kind] += 1;
          if (frame.kind === 'producer' || last === 'producer') {
            arrived.droppedWhileProducing += frame.droppedBefore;
          }
          if (frame.kind === 'producer') {
            checks.push(digests.digest(frame.data).then((digest) => {
              arrived.matching += pushed.has(digest) ? 1 : 0;
            }));
          }
          last = frame.kind;
        }
      })();
    }
    const count = Math.round(seconds * FPS);
    const cadence = await pushFrames(camera, count, reader && ((digest) => pushed.add(digest)), () => interrupted);
    // The last frames' way through the camera: on a busy machine a frame the
    // camera took may still be on it, and a stop would end it there.
    status = await settled(camera, reader && !interrupted && (() => arrived.producer + reader.dropped));
    camera.stop();
    // The black frame after the stop shows the reader has seen all that came before.
    if (reader) {
      await waitForBlackAfterProducer(reader, arrived);
    }
    camera.cleanup();
    console.log(`pushed ${cadence.pushes} frames in ${cadence.seconds.toFixed(1)} s (${cadence.fps.toFixed(1)} fps, ` +
      `longest gap ${cadence.longestGapMs.toFixed(0)} ms): ${status.framesReceived} taken by the camera, ` +
      `${status.framesDropped} dropped`);
  } finally {
    await reader?.close();
    await reading;
    await Promise.all(checks).finally(() => digests?.close());
    await simulated?.stop();
  }
  if (reader) {
    console.log(`the reader saw ${arrived.producer} producer frames (${arrived.matching} exactly as pushed) ` +
      `and ${arrived.black} black, and counted ${arrived.droppedWhileProducing} dropped while producer frames came`);
    const taken = status.framesReceived;
    if (arrived.producer === 0 || arrived.matching !== arrived.producer) {
      console.error('animated example: the frames did not arrive as pushed');
      return 1;
    }
    // Each frame the camera took was delivered or counted as dropped.
    if (taken > arrived.producer + arrived.droppedWhileProducing || arrived.producer > taken) {
      console.error(`animated example: the camera took ${taken} frames, but the reader delivered ` +
        `${arrived.producer} and counted ${arrived.droppedWhileProducing} dropped`);
      return 1;
    }
  }
  return 0;
}

main().then((code) => { process.exitCode = code; }, (error) => {
  if (error instanceof UsageError) {
    process.stderr.write(`animated example: ${error.message}\n${USAGE}`);
    process.exitCode = EXIT_USAGE;
    return;
  }
  console.error(`animated example: ${error.message}`);
  process.exitCode = 1;
});
