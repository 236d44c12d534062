'use strict';
// The test pattern of tools/TestPattern.h, drawn in JavaScript for pushFrame:
// a moving picture with the frame number in the first four pixels of row 0.
// Keep the two in step; the viewer's --check-pattern compares against the C++ one.
const { WIDTH, HEIGHT, FRAME_BYTES } = require('../lib/videoFormat.js');
const MARKER_GREEN = 0x4b;
const MARKER_RED = 0x53;
const NUMBER_PIXELS = 4;

// Pixels are little-endian words: B | G << 8 | R << 16 | A << 24.
function drawPattern(number, data = new ArrayBuffer(FRAME_BYTES)) {
  const n = number >>> 0;
  const words = new Uint32Array(data, 0, WIDTH * HEIGHT);
  for (let y = 0; y < HEIGHT; y++) {
    const green = ((y + n) & 0xff) << 8;
    const yBit = (y >> 5) & 1;
    const tile = 40 * (y >> 8);
    const rowStart = y * WIDTH;
    for (let x = 0; x < WIDTH; x++) {
      const checker = (((x + 2 * n) >> 5) & 1) !== yBit;
      const red = checker ? 0xe0 : (tile + 24 * (x >> 8)) & 0xff;
      words[rowStart + x] = (((x + 3 * n) & 0xff) | green | (red << 16) | 0xff000000) >>> 0;
    }
  }
  stampNumber(data, n);
  return data;
}

// Rewrites only the frame number of a frame, for senders that reuse one buffer.
function stampNumber(data, number) {
  const bytes = new Uint8Array(data, 0, NUMBER_PIXELS * 4);
  for (let k = 0; k < NUMBER_PIXELS; k++) {
    bytes[k * 4] = (number >>> (8 * k)) & 0xff;
    bytes[k * 4 + 1] = MARKER_GREEN;
    bytes[k * 4 + 2] = MARKER_RED;
    bytes[k * 4 + 3] = 0xff;
  }
  return data;
}

// The frame number a frame carries, or null without the marker.
function readNumber(data) {
  const bytes = new Uint8Array(data instanceof ArrayBuffer ? data : data.buffer, data.byteOffset || 0, 16);
  let number = 0;
  for (let k = 0; k < NUMBER_PIXELS; k++) {
    if (bytes[k * 4 + 1] !== MARKER_GREEN || bytes[k * 4 + 2] !== MARKER_RED || bytes[k * 4 + 3] !== 0xff) {
      return null;
    }
    number += bytes[k * 4] * 2 ** (8 * k);
  }
  return number;
}

module.exports = { WIDTH, HEIGHT, FRAME_BYTES, drawPattern, stampNumber, readNumber };
