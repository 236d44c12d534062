// @ts-check
'use strict';
// Draws an animated picture at 30 fps and posts each frame to the main
// process, which pushes it into the camera. The canvas gives RGBA; the camera
// takes BGRA, so red and blue change places on the way out.
const WIDTH = 1280;
const HEIGHT = 720;
const FPS = 30;

const canvas = /** @type {HTMLCanvasElement} */ (document.getElementById('picture'));
const statusLine = /** @type {HTMLElement} */ (document.getElementById('status'));
const context = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d', { willReadFrequently: true }));

// One frame's bytes, reused: posting copies it into the message once.
const frame = new ArrayBuffer(WIDTH * HEIGHT * 4);
const bgra = new Uint32Array(frame);

/** @param {number} n */
function draw(n) {
  const t = n / FPS;
  context.fillStyle = `hsl(${(t * 40) % 360} 60% 25%)`;
  context.fillRect(0, 0, WIDTH, HEIGHT);
  context.fillStyle = '#f4f4f4';
  context.beginPath();
  context.arc(WIDTH / 2 + Math.cos(t) * 400, HEIGHT / 2 + Math.sin(t * 1.3) * 220, 90, 0, 2 * Math.PI);
  context.fill();
  context.font = '48px sans-serif';
  context.fillText(`Kestro Camera  frame ${n}`, 60, 100);
}

// RGBA words (little-endian 0xAABBGGRR) to BGRA (0xAARRGGBB).
function copyAsBGRA() {
  const rgba = new Uint32Array(context.getImageData(0, 0, WIDTH, HEIGHT).data.buffer);
  for (let i = 0; i < rgba.length; i += 1) {
    const p = rgba[i];
    bgra[i] = (p & 0xff00ff00) | ((p & 0xff) << 16) | ((p >>> 16) & 0xff);
  }
}

/** @param {MessagePort} port */
function feed(port) {
  let n = 0;
  let began = 0;
  const step = () => {
    n += 1;
    draw(n);
    copyAsBGRA();
    // Not in the transfer list: the main process's end of a port takes only
    // ports there, and an ArrayBuffer listed in it arrives without its data.
    port.postMessage({ type: 'frame', data: frame });
    setTimeout(step, Math.max(0, began + n * (1000 / FPS) - performance.now()));
  };
  began = performance.now();
  step();
}

window.addEventListener('message', (event) => {
  if (event.source !== window || event.data !== 'camera-port' || event.ports.length !== 1) {
    return;
  }
  const [port] = event.ports;
  let feeding = false;
  port.onmessage = ({ data }) => {
    if (data.type === 'ready' && !feeding) {
      feeding = true;
      feed(port);
    } else if (data.type === 'status') {
      statusLine.textContent = data.cameraStatus
        ? `camera: ${data.cameraStatus}${data.reason ? ` (${data.reason})` : ''}`
        : `taken by the camera ${data.framesReceived}, dropped ${data.framesDropped}` +
          (data.refused ? `, refused ${data.refused}` : '') + (data.reason ? `; ${data.reason}` : '');
    } else if (data.type === 'error') {
      statusLine.textContent = `error: ${data.message}`;
    }
  };
});
