'use strict';
// Draws an animated picture with a canvas (@napi-rs/canvas, prebuilt Skia)
// and pushes it to Kestro Camera at 30 fps.
//
//   node main.js [--seconds N]             the real camera (macOS): install, then push
//   node main.js --simulate [--seconds N]  Linux: a simulated camera of its own; reads it
//                                          back as a video program and checks what arrived
//
// The canvas gives RGBA; the camera takes BGRA, so bytes 0 and 2 of each
// pixel are swapped in place before the frame is pushed.
const crypto = require('node:crypto');
const { setTimeout: sleep } = require('node:timers/promises');
const { parseArgs } = require('node:util');
const { createCanvas } = require('@napi-rs/canvas');

const WIDTH = 1280;
const HEIGHT = 720;
const FPS = 30;
const CONFIG = { width: WIDTH, height: HEIGHT, fps: FPS, pixelFormat: 'bgra' };

function options() {
  const { values } = parseArgs({
    options: { seconds: { type: 'string', default: '10' }, simulate: { type: 'boolean', default: false } },
  });
  const seconds = Number(values.seconds);
  if (!(seconds > 0)) {
    throw new Error(`--seconds: "${values.seconds}" is not a positive number`);
  }
  return { seconds, simulate: values.simulate };
}

// One picture: a sweeping gradient, a bouncing ball and the frame number.
function draw(context, n) {
  const t = n / FPS;
  const gradient = context.createLinearGradient(0, 0, WIDTH, HEIGHT);
  gradient.addColorStop(0, `hsl(${(n * 2) % 360}, 70%, 35%)`);
  gradient.addColorStop(1, `hsl(${(n * 2 + 120) % 360}, 70%, 15%)`);
  context.fillStyle = gradient;
  context.fillRect(0, 0, WIDTH, HEIGHT);
  const x = WIDTH / 2 + Math.sin(t * 1.3) * (WIDTH / 2 - 100);
  const y = HEIGHT / 2 + Math.cos(t * 2.1) * (HEIGHT / 2 - 100);
  context.fillStyle = '#ffd34d';
  context.beginPath();
  context.arc(x, y, 80, 0, Math.PI * 2);
  context.fill();
  context.fillStyle = '#ffffff';
  context.font = '48px sans-serif';
  context.fillText(`Kestro Camera  frame ${n}`, 40, 80);
}

// RGBA to BGRA in place: each pixel as one little-endian 32-bit word.
function rgbaToBgra(bytes) {
  const pixels = new Uint32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
  for (let i = 0; i < pixels.length; i++) {
    const p = pixels[i];
    pixels[i] = (p & 0xff00ff00) | ((p & 0xff) << 16) | ((p >>> 16) & 0xff);
  }
}

// A frame's bytes as pushFrame takes them: an ArrayBuffer of exactly one frame.
function frameBuffer(bytes) {
  return bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength
    ? bytes.buffer : bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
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

// Pushes `count` frames at 30 fps; `onFrame` sees each frame's bytes.
async function pushFrames(camera, count, onFrame, stopped) {
  const canvas = createCanvas(WIDTH, HEIGHT);
  const context = canvas.getContext('2d');
  const began = performance.now();
  for (let n = 0; n < count && !stopped(); n++) {
    draw(context, n);
    const bytes = context.getImageData(0, 0, WIDTH, HEIGHT).data;
    rgbaToBgra(bytes);
    onFrame(bytes);
    camera.pushFrame({ width: WIDTH, height: HEIGHT, fps: FPS, timestampUs: Math.round(n * 1e6 / FPS),
      data: frameBuffer(bytes) });
    await sleep(Math.max(0, began + ((n + 1) * 1000) / FPS - performance.now()));
  }
}

const digest = (bytes) => crypto.createHash('sha1').update(bytes).digest('hex');

async function main() {
  const { seconds, simulate } = options();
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
    reader = await simulated.openReader({ maxQueued: FPS * 5 });
  }
  const camera = require('kestro-camera-bridge');
  const pushed = new Set();
  const arrived = { producer: 0, matching: 0, black: 0 };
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
        for await (const frame of reader) {
          arrived[frame.kind] += 1;
          if (frame.kind === 'producer' && pushed.has(digest(frame.data))) {
            arrived.matching += 1;
          }
        }
      })();
    }
    const count = Math.round(seconds * FPS);
    await pushFrames(camera, count, (bytes) => reader && pushed.add(digest(bytes)), () => interrupted);
    // The last frames' way through the camera.
    await sleep(300);
    const status = await camera.getStatus();
    camera.stop();
    camera.cleanup();
    console.log(`pushed ${pushed.size || count} frames: ${status.framesReceived} taken by the camera, ` +
      `${status.framesDropped} dropped`);
  } finally {
    await reader?.close();
    await reading;
    await simulated?.stop();
  }
  if (reader) {
    console.log(`the reader saw ${arrived.producer} producer frames (${arrived.matching} exactly as pushed) ` +
      `and ${arrived.black} black`);
    // At 30 fps on a loaded machine a few may be dropped, never altered.
    if (arrived.producer === 0 || arrived.matching !== arrived.producer || arrived.producer < pushed.size * 0.8) {
      console.error('animated example: the frames did not arrive as pushed');
      return 1;
    }
  }
  return 0;
}

main().then((code) => { process.exitCode = code; }, (error) => {
  console.error(`animated example: ${error.message}`);
  process.exitCode = 1;
});
