'use strict';
// Where the package's native parts are: a build folder (KESTRO_BUILD_DIR, or
// the package's own build/ that the install made), else a prebuilt binary in
// prebuilds/<platform>-<arch>/.
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const ADDON = 'KestroCameraBridge.node';

// KESTRO_BUILD_DIR is relative to the package (the repository) or absolute.
function buildDir() {
  return path.resolve(root, process.env.KESTRO_BUILD_DIR || 'build');
}

function prebuiltAddon() {
  try {
    return require('node-gyp-build').path(root);
  } catch {
    return null;
  }
}

function addonPath() {
  const built = path.join(buildDir(), 'bridge', ADDON);
  if (fs.existsSync(built)) {
    return built;
  }
  if (process.env.KESTRO_BUILD_DIR) {
    throw new Error(`${ADDON} was not found in KESTRO_BUILD_DIR (${built}); build that folder first.`);
  }
  const prebuilt = prebuiltAddon();
  if (prebuilt) {
    return prebuilt;
  }
  const checkout = fs.existsSync(path.join(root, '.git'));
  throw new Error(`${ADDON} is not built for ${process.platform}-${process.arch}: ` +
    (checkout ? `run "npm run build" or ./scripts/test.sh in ${root}.`
      : `run "npm rebuild kestro-camera-bridge" (it needs CMake and a C++20 compiler).`));
}

// The programs of the simulated camera on Linux; null when not built.
function program(relative) {
  const file = path.join(buildDir(), relative);
  return fs.existsSync(file) ? file : null;
}

module.exports = {
  root,
  buildDir,
  addonPath,
  extensionProgram: () => program(path.join('extension', 'KestroLiveCameraExtension')),
  viewerProgram: () => program(path.join('tools', 'kestro-viewer')),
};
