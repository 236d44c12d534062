'use strict';
// The Kestro Camera bridge: loads KestroCameraBridge.node from the build output.
const fs = require('node:fs');
const path = require('node:path');

const binary = path.join(__dirname, 'build', 'bridge', 'KestroCameraBridge.node');
if (!fs.existsSync(binary)) {
  throw new Error(
    `KestroCameraBridge.node was not found at ${binary}. Build it first: run "npm run build" ` +
      '(or ./scripts/test.sh) in ' + __dirname + '.',
  );
}

module.exports = require(binary);
