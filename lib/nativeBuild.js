'use strict';
// The package's native part built with CMake (the package build: the addon
// and, on Linux, the simulated camera it runs against), installed stripped
// into one folder in the layout node-gyp-build reads. Used by `npm run
// prebuild` and by an install that finds no prebuilt binary.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const ADDON = 'KestroCameraBridge.node';
// The name node-gyp-build prefers: any Node with Node-API 9.
const PREBUILT_ADDON = 'KestroCameraBridge.napi.node';

class BuildError extends Error {}

function run(command, args, { quiet } = {}) {
  const result = spawnSync(command, args, { cwd: root, stdio: quiet ? ['ignore', 'ignore', 'inherit'] : 'inherit' });
  if (result.error) {
    throw new BuildError(`${command}: ${result.error.message}`);
  }
  if (result.status !== 0) {
    throw new BuildError(`${command} ${args.join(' ')} failed (exit ${result.status ?? result.signal})`);
  }
}

// The Node-API headers of the running Node, else those of node-api-headers.
function nodeApiHeaders() {
  const own = path.resolve(process.execPath, '..', '..', 'include', 'node');
  if (fs.existsSync(path.join(own, 'node_api.h'))) {
    return own;
  }
  try {
    return require('node-api-headers').include_dir;
  } catch {
    throw new BuildError(`no Node-API headers: neither ${own} nor the node-api-headers package has node_api.h`);
  }
}

// Builds in `tree` and installs into `dest` (replaced whole, never left half
// made); `tree` is removed afterwards unless `keepTree`.
function buildNative({ dest, tree, buildType = 'Release', jobs, keepTree = false, extraArgs = [] }) {
  const staging = `${dest}.partial`;
  try {
    run('cmake', ['-S', root, '-B', tree, '-DKESTRO_PACKAGE_BUILD=ON', `-DCMAKE_BUILD_TYPE=${buildType}`,
      `-DKESTRO_NODE_EXECUTABLE=${process.execPath}`, `-DKESTRO_NODE_INCLUDE_DIR=${nodeApiHeaders()}`, ...extraArgs]);
    run('cmake', ['--build', tree, '-j', String(jobs)]);
    fs.rmSync(staging, { recursive: true, force: true });
    run('cmake', ['--install', tree, '--prefix', staging, '--strip'], { quiet: true });
    fs.renameSync(path.join(staging, ADDON), path.join(staging, PREBUILT_ADDON));
    fs.rmSync(dest, { recursive: true, force: true });
    fs.mkdirSync(path.dirname(dest), { recursive: true });
    fs.renameSync(staging, dest);
  } finally {
    fs.rmSync(staging, { recursive: true, force: true });
    if (!keepTree) {
      fs.rmSync(tree, { recursive: true, force: true });
    }
  }
  return path.join(dest, PREBUILT_ADDON);
}

module.exports = { ADDON, PREBUILT_ADDON, BuildError, buildNative, root };
