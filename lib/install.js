'use strict';
// `npm install` of the package: the prebuilt binaries for this platform when
// the package carries them; else a build from source, offline, against this
// Node's own Node-API headers, after checking that the machine has what it
// needs. The build keeps only its products (build/Release/, where
// node-gyp-build looks) and removes its build tree.
const os = require('node:os');
const path = require('node:path');
const { findMissing, describeMissing } = require('./buildRequirements.js');
const { isCheckout, natives } = require('./binaries.js');
const { BuildError, buildNative, root } = require('./nativeBuild.js');

function say(message) {
  process.stdout.write(`kestro-camera-bridge: ${message}\n`);
}

// npm takes back a package whose install failed, so "npm rebuild" would find
// nothing to build: the advice is the install again.
const AGAIN = 'Install those, then run the same "npm install" again.';

// What to do when the build itself failed: its last error lines, then the
// next step.
function buildFailure(error) {
  const lines = error.errorLines ?? [];
  const again = 'run the same "npm install" again ("npm install --foreground-scripts" shows the whole build).';
  if (lines.length === 0) {
    return `the build failed: ${error.message}\nMend that, then ${again}`;
  }
  return `the build failed: ${error.message}\nThe last error lines:\n${lines.map((line) => `  ${line}`).join('\n')}\n` +
    'Next: a header that is not found names a library to install; an error in the C++ itself may mean a ' +
    `compiler too old for C++20 (this package is built with GCC 12). Then ${again}`;
}

async function main() {
  // npm ci or npm install in this package's own folder (a checkout) builds
  // with ./scripts/test.sh or npm run compile instead.
  const from = process.env.INIT_CWD ? path.relative(root, path.resolve(process.env.INIT_CWD)) : '..';
  if (!from.startsWith('..') && !path.isAbsolute(from)) {
    return 0;
  }
  try {
    const found = natives();
    say(`using the ${isCheckout() ? 'build' : 'prebuilt binary'} ${path.relative(root, found.addon)}`);
    return 0;
  } catch {
    // none for this platform: build it
  }
  const missing = findMissing();
  const required = missing.filter((need) => !need.optional);
  if (required.length > 0) {
    process.stderr.write(`kestro-camera-bridge: no prebuilt binary for ${process.platform}-${process.arch}, ` +
      `and building it here needs what this machine lacks:\n${describeMissing(missing)}\n` +
      `${AGAIN}\n`);
    return 1;
  }
  if (missing.length > 0) {
    process.stderr.write(`kestro-camera-bridge: building without\n${describeMissing(missing)}\n`);
  }
  say(`no prebuilt binary for ${process.platform}-${process.arch}: building it`);
  const addon = await buildNative({ dest: path.join(root, 'build', 'Release'), tree: path.join(root, 'build', 'tree'),
    jobs: os.availableParallelism() });
  say(`built ${path.relative(root, addon)}`);
  return 0;
}

main().then((code) => {
  process.exitCode = code;
}, (error) => {
  if (!(error instanceof BuildError)) {
    throw error;
  }
  process.stderr.write(`kestro-camera-bridge: ${buildFailure(error)}\n`);
  process.exitCode = 1;
});
