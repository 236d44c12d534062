'use strict';
// Digests the frames read back, on a thread of its own, so that checking
// them takes nothing from the thread that pushes at 30 fps.
const crypto = require('node:crypto');
const { parentPort } = require('node:worker_threads');

parentPort.on('message', ({ id, data }) => {
  parentPort.postMessage({ id, digest: crypto.createHash('sha1').update(new Uint8Array(data)).digest('hex') });
});
