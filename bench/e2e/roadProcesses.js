'use strict';
// What every road benchmark sets up: a runtime folder of its own, this
// process running as our application (the camera takes frames from nothing
// else), the bridge, and the processes it starts, ended again on the way out
// (and by the stand-in when this process is killed).
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');

const root = path.resolve(__dirname, '..', '..');
const buildDir = path.resolve(root, process.env.KESTRO_BUILD_DIR || 'build');
const { APP_PATH } = require(path.join(root, 'lib', 'simulator', 'appBundle.js'));
const { makeRuntimeFolder, layOutApplication } = require(path.join(root, 'lib', 'simulator', 'machine.js'));

function roadProcesses(prefix) {
  const runtime = makeRuntimeFolder(prefix);
  process.env.KESTRO_STANDIN_RUNTIME_DIR = runtime;
  process.env.KESTRO_STANDIN_MAIN_BUNDLE = APP_PATH;
  layOutApplication(runtime);
  const bridge = require(path.join(buildDir, 'bridge', 'KestroCameraBridge.node'));

  const children = [];
  function start(program, args, env = process.env) {
    const child = spawn(program, args, {
      env: { ...env, KESTRO_STANDIN_STARTER_PID: String(process.pid), KESTRO_STANDIN_RUNTIME_OWNED_BY_STARTER: '1' },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    child.exited = new Promise((resolve) => child.once('exit', resolve));
    children.push(child);
    return child;
  }
  async function shutdown() {
    bridge.cleanup();
    for (const child of children) {
      child.kill('SIGTERM');
      await Promise.race([child.exited, sleep(3000)]);
      child.kill('SIGKILL');
    }
    fs.rmSync(runtime, { recursive: true, force: true });
  }
  process.on('SIGINT', () => shutdown().finally(() => process.exit(130)));
  return { root, buildDir, runtime, bridge, start, shutdown };
}

module.exports = { roadProcesses };
