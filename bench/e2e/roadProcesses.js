'use strict';
// What every road benchmark sets up: a simulated machine of its own (its
// runtime folder, this process running as our application, whose frames
// alone the camera takes), the bridge, and the processes it starts, ended
// again on the way out (and by the stand-in when this process is killed).
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const buildDir = path.resolve(root, process.env.KESTRO_BUILD_DIR || 'build');
const { freshMachine, onStopSignal } = require(path.join(root, 'lib', 'simulator', 'machine.js'));
const { extensionEnv, endChild } = require(path.join(root, 'lib', 'simulator', 'extensionProcess.js'));
const { until } = require(path.join(root, 'lib', 'simulator', 'until.js'));

const EXTENSION = path.join(buildDir, 'extension', 'KestroLiveCameraExtension');

function roadProcesses(prefix) {
  const runtime = freshMachine(prefix);
  const bridge = require(path.join(buildDir, 'bridge', 'KestroCameraBridge.node'));

  const children = [];
  function start(program, args, env = process.env) {
    const child = spawn(program, args, {
      env: extensionEnv(runtime, { env, ownsRuntime: true }),
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    child.exited = new Promise((resolve) => child.once('exit', resolve));
    children.push(child);
    return child;
  }
  // The extension program, once the camera is listed.
  async function startCamera(env = process.env) {
    const extension = start(EXTENSION, [], env);
    await until(async () => (await bridge.getStatus()).installed, {
      timeout: 20000, timedOut: () => new Error('the camera did not appear'),
    });
    return extension;
  }
  async function shutdown() {
    bridge.cleanup();
    for (const child of children) {
      await endChild(child, { grace: 3000 });
    }
    fs.rmSync(runtime, { recursive: true, force: true });
  }
  onStopSignal(() => shutdown().finally(() => process.exit(130)), ['SIGINT']);
  return { root, buildDir, runtime, bridge, start, startCamera, shutdown };
}

module.exports = { roadProcesses };
