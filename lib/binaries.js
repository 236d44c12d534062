'use strict';
// Where the package's native parts are. A checkout of the repository uses a
// CMake build folder (KESTRO_BUILD_DIR, relative to the checkout, default
// build/, build-mac/ on a Mac), else a prebuilt binary. An installed package ignores
// KESTRO_BUILD_DIR: it uses what node-gyp-build finds, the build its install
// made (build/Release/) or the prebuilt binaries (prebuilds/<platform>-<arch>/),
// both laid out flat by lib/nativeBuild.js.
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const ADDON = 'KestroCameraBridge.node';

// The tarball never carries these.
function isCheckout() {
  return fs.existsSync(path.join(root, '.git')) || fs.existsSync(path.join(root, 'scripts', 'test.sh'));
}

// The CMake build folder of a checkout; null in an installed package. A Mac
// builds into build-mac/, as docs/macos.md does.
const DEFAULT_BUILD_DIR = process.platform === 'darwin' ? 'build-mac' : 'build';

function buildDir() {
  return isCheckout() ? path.resolve(root, process.env.KESTRO_BUILD_DIR || DEFAULT_BUILD_DIR) : null;
}

function fromBuildTree(dir) {
  return {
    dir,
    addon: path.join(dir, 'bridge', ADDON),
    extension: path.join(dir, 'extension', 'KestroLiveCameraExtension'),
    viewer: path.join(dir, 'tools', 'kestro-viewer'),
    runtimeFolder: path.join(dir, 'platform', 'kestro-standin-runtime-folder'),
    infoPlist: path.join(dir, 'packaging', 'Info.plist'),
    identity: path.join(dir, 'application-identity.json'),
  };
}

function fromFlatFolder(addon) {
  const dir = path.dirname(addon);
  return {
    dir,
    addon,
    extension: path.join(dir, 'KestroLiveCameraExtension'),
    viewer: path.join(dir, 'kestro-viewer'),
    runtimeFolder: path.join(dir, 'kestro-standin-runtime-folder'),
    infoPlist: path.join(dir, 'packaging', 'Info.plist'),
    identity: path.join(dir, 'application-identity.json'),
  };
}

function prebuiltAddon() {
  try {
    return require('node-gyp-build').path(root);
  } catch {
    return null;
  }
}

// Every native file's path (which may not exist, apart from the addon).
function natives() {
  const build = buildDir();
  if (build) {
    const tree = fromBuildTree(build);
    if (fs.existsSync(tree.addon)) {
      return tree;
    }
    if (process.env.KESTRO_BUILD_DIR) {
      throw new Error(`${ADDON} was not found in KESTRO_BUILD_DIR (${tree.addon}); build that folder first.`);
    }
  }
  const prebuilt = prebuiltAddon();
  if (prebuilt) {
    return fromFlatFolder(prebuilt);
  }
  throw new Error(`${ADDON} is not built for ${process.platform}-${process.arch}: ` +
    (build && process.platform === 'darwin' ? `build ${build} as ${root}/docs/macos.md says.`
      : build ? `run "npm run compile" or ./scripts/test.sh in ${root}.`
      : 'run "npm rebuild kestro-camera-bridge" (it needs CMake and a C++20 compiler).'));
}

function addonPath() {
  return natives().addon;
}

// A program of the simulated camera on Linux; null when not built.
function program(which) {
  try {
    const file = natives()[which];
    return fs.existsSync(file) ? file : null;
  } catch {
    return null;
  }
}

module.exports = {
  root,
  isCheckout,
  buildDir,
  natives,
  addonPath,
  extensionProgram: () => program('extension'),
  viewerProgram: () => program('viewer'),
  runtimeFolderProgram: () => program('runtimeFolder'),
};
