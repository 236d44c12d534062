'use strict';
// The package's native part built with CMake (the package build: the addon
// and, on Linux, the simulated camera it runs against), installed stripped
// into one folder in the layout node-gyp-build reads. Used by `npm run
// prebuild` and by an install that finds no prebuilt binary.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const ADDON = 'KestroCameraBridge.node';
// The name node-gyp-build prefers: any Node with Node-API 9.
const PREBUILT_ADDON = 'KestroCameraBridge.napi.node';

class BuildError extends Error {}

// The lines of a build's output that say what went wrong: the compiler's,
// the linker's and CMake's errors, not make's echoes of them.
const ERROR_LINE = /(\berror\b|\bError\b|undefined reference)/;
const ECHO_LINE = /^g?make(\[\d+\])?: \*\*\*|^ninja: build stopped|^FAILED: /;
const ERROR_LINES_SHOWN = 10;

function lastErrorLines(output, count = ERROR_LINES_SHOWN) {
  return output.split('\n').filter((line) => ERROR_LINE.test(line) && !ECHO_LINE.test(line)).slice(-count);
}

// Runs it with its output passed on as it comes (to stderr when `quiet`,
// where only a failure is shown); a failure is a BuildError that quotes the
// last error lines of what it printed.
function run(command, args, { quiet = false } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { cwd: root, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    const keep = (text) => {
      // Only the tail can hold the error that stopped it.
      output = (output + text).slice(-256 * 1024);
    };
    child.stdout.on('data', (chunk) => {
      if (!quiet) {
        process.stdout.write(chunk);
      }
      keep(chunk.toString());
    });
    child.stderr.on('data', (chunk) => {
      process.stderr.write(chunk);
      keep(chunk.toString());
    });
    child.on('error', (error) => reject(new BuildError(`${command}: ${error.message}`)));
    child.on('close', (code, signal) => {
      if (code === 0) {
        resolve();
        return;
      }
      const error = new BuildError(`${command} ${args.join(' ')} failed (exit ${code ?? signal})`);
      error.errorLines = lastErrorLines(output);
      reject(error);
    });
  });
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
async function buildNative({ dest, tree, buildType = 'Release', jobs, keepTree = false, extraArgs = [] }) {
  const staging = `${dest}.partial`;
  try {
    await run('cmake', ['-S', root, '-B', tree, '-DKESTRO_PACKAGE_BUILD=ON', `-DCMAKE_BUILD_TYPE=${buildType}`,
      `-DKESTRO_NODE_EXECUTABLE=${process.execPath}`, `-DKESTRO_NODE_INCLUDE_DIR=${nodeApiHeaders()}`, ...extraArgs]);
    await run('cmake', ['--build', tree, '-j', String(jobs)]);
    fs.rmSync(staging, { recursive: true, force: true });
    await run('cmake', ['--install', tree, '--prefix', staging, '--strip'], { quiet: true });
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

module.exports = { ADDON, PREBUILT_ADDON, BuildError, buildNative, lastErrorLines, root };
