'use strict';
// The camera's video format for JavaScript: the format the camera starts in
// (cameraFormat in extension/KestroStreamContract.h), the numbers the
// simulator, the tools, the tests and the benchmarks size their frames by.
// tests/js/videoFormat.test.js holds it equal to what the built bridge does.
const WIDTH = 1280;
const HEIGHT = 720;
const FPS = 30;
// The word that start() takes, and the four-character code of the frames.
const PIXEL_FORMAT = 'bgra';
const FOUR_CC = 0x42475241; // 'BGRA'
const BYTES_PER_PIXEL = 4;
const ROW_BYTES = WIDTH * BYTES_PER_PIXEL;
const FRAME_BYTES = ROW_BYTES * HEIGHT;
// The configuration start() takes for this format.
const CONFIG = Object.freeze({ width: WIDTH, height: HEIGHT, fps: FPS, pixelFormat: PIXEL_FORMAT });

module.exports = Object.freeze({ WIDTH, HEIGHT, FPS, PIXEL_FORMAT, FOUR_CC, BYTES_PER_PIXEL, ROW_BYTES, FRAME_BYTES, CONFIG });
