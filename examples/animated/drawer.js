'use strict';
// Draws frames on a thread of its own, so that the thread that pushes them
// keeps 30 fps however long a frame takes to draw: asked for frame n, it
// draws it, turns the canvas's RGBA into the camera's BGRA in place (bytes 0
// and 2 of each pixel swapped) and hands the bytes over, with their digest
// when asked to.
const crypto = require('node:crypto');
const { parentPort, workerData } = require('node:worker_threads');
const { createCanvas } = require('@napi-rs/canvas');

const { width: WIDTH, height: HEIGHT, fps: FPS, digests } = workerData;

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

const canvas = createCanvas(WIDTH, HEIGHT);
const context = canvas.getContext('2d');

parentPort.on('message', ({ n }) => {
  draw(context, n);
  // The canvas's pixels as they are stored (opaque, so premultiplying changes
  // nothing), copied into a buffer of this thread's own that can be handed over.
  const bytes = new Uint8Array(new ArrayBuffer(WIDTH * HEIGHT * 4));
  bytes.set(canvas.data());
  rgbaToBgra(bytes);
  const digest = digests ? crypto.createHash('sha1').update(bytes).digest('hex') : null;
  parentPort.postMessage({ n, digest, data: bytes.buffer }, [bytes.buffer]);
});
