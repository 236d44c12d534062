'use strict';
// `npm install` of the package: use the prebuilt binary for this platform
// when the package carries one, else build the addon (and on Linux the
// simulated camera it runs against) into build/ with CMake, offline, against
// this Node's own Node-API headers.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..');

function fail(message) {
  process.stderr.write(`kestro-camera-bridge: ${message}\n`);
  process.exit(1);
}

function nodeApiHeaders() {
  const own = path.resolve(process.execPath, '..', '..', 'include', 'node');
  if (fs.existsSync(path.join(own, 'node_api.h'))) {
    return own;
  }
  try {
    return require('node-api-headers').include_dir;
  } catch {
    fail(`no Node-API headers: neither ${own} nor the node-api-headers package has node_api.h`);
  }
  return null;
}

function run(command, args) {
  const result = spawnSync(command, args, { cwd: root, stdio: 'inherit' });
  if (result.error) {
    fail(result.error.code === 'ENOENT'
      ? `${command} is not installed; building the addon needs CMake 3.25 or later and a C++20 compiler`
      : `${command}: ${result.error.message}`);
  }
  if (result.status !== 0) {
    fail(`${command} ${args.join(' ')} failed (exit ${result.status ?? result.signal})`);
  }
}

function main() {
  // npm ci or npm install in this package's own folder (a checkout) builds
  // with ./scripts/test.sh or npm run build instead.
  const from = process.env.INIT_CWD ? path.relative(root, path.resolve(process.env.INIT_CWD)) : '..';
  if (!from.startsWith('..') && !path.isAbsolute(from)) {
    return;
  }
  try {
    const prebuilt = require('node-gyp-build').path(root);
    process.stdout.write(`kestro-camera-bridge: using the prebuilt ${path.relative(root, prebuilt)}\n`);
    return;
  } catch {
    // none for this platform: build it
  }
  const build = path.join(root, 'build');
  // A folder installed that carries its build already.
  if (fs.existsSync(path.join(build, 'bridge', 'KestroCameraBridge.node'))) {
    process.stdout.write(`kestro-camera-bridge: using the existing build in ${build}\n`);
    return;
  }
  run('cmake', ['-S', root, '-B', build, '-DKESTRO_PACKAGE_BUILD=ON', '-DCMAKE_BUILD_TYPE=RelWithDebInfo',
    `-DKESTRO_NODE_EXECUTABLE=${process.execPath}`, `-DKESTRO_NODE_INCLUDE_DIR=${nodeApiHeaders()}`]);
  run('cmake', ['--build', build, '-j', String(os.availableParallelism())]);
}

main();
