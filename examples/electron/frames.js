// @ts-check
'use strict';
// The frames that arrive from the page, checked before they reach pushFrame
// (the page is the less trusted side). Plain JavaScript, so Node's own tests
// run it where Electron cannot.

const FRAME_BYTES = 1280 * 720 * 4;

/**
 * What the page sent over the port, if it is a whole frame. pushFrame takes
 * an ArrayBuffer that is the frame and nothing else: a view is passed on as
 * its buffer only when it covers all of it, and copied out otherwise.
 * @param {unknown} message
 * @returns {ArrayBuffer | null}
 */
function frameOf(message) {
  if (typeof message !== 'object' || message === null || !('type' in message) || message.type !== 'frame' ||
      !('data' in message)) {
    return null;
  }
  const { data } = message;
  if (data instanceof ArrayBuffer) {
    return data.byteLength === FRAME_BYTES ? data : null;
  }
  if (!ArrayBuffer.isView(data) || data.byteLength !== FRAME_BYTES || !(data.buffer instanceof ArrayBuffer)) {
    return null;
  }
  return data.byteOffset === 0 && data.buffer.byteLength === FRAME_BYTES
    ? data.buffer : data.buffer.slice(data.byteOffset, data.byteOffset + FRAME_BYTES);
}

module.exports = { FRAME_BYTES, frameOf };
