'use strict';
// kestro-camera-bridge/simulator: a simulated Kestro Camera on Linux, for an
// application's own tests. It starts the camera extension program in a fresh
// runtime folder (with the application bundle the camera takes frames from),
// opens readers that see what a video program sees, and ends everything it
// started: at stop(), at this process's exit, and, for the extension
// program, however this process ends.
//
//   const { startCamera } = require('kestro-camera-bridge/simulator');
//   const camera = await startCamera();          // camera.env: for the application's process
//   const reader = await camera.openReader();
//   const frame = await reader.read();            // { kind, data, presentationTimeNs, ... }
//   await camera.stop();
const fs = require('node:fs');
const path = require('node:path');
const { APP_PATH } = require('./simulator/appBundle.js');
const { CameraReader, FRAME_BYTES } = require('./simulator/cameraReader.js');
const { spawnExtension, waitForEndpoint, endChild, killPublished } = require('./simulator/extensionProcess.js');
const {
  requireLinux, simulatorFiles, takeRuntimeFolder, layOutApplication, enterMachine,
} = require('./simulator/machine.js');
const { until } = require('./simulator/until.js');

const START_TIMEOUT_MS = 10000;

const live = new Set();
process.on('exit', () => {
  for (const camera of live) {
    camera.endNow();
  }
});

class SimulatedCamera {
  constructor({ runtimeDir, owned, appPath, files }) {
    this.runtimeDir = runtimeDir;
    this.appPath = appPath;
    this.owned = owned;
    this.files = files;
    this.readers = new Set();
    this.extension = null;
    this.bridge = null;
    // What the application's process needs in its environment.
    this.env = Object.freeze({ KESTRO_STANDIN_RUNTIME_DIR: runtimeDir, KESTRO_STANDIN_MAIN_BUNDLE: appPath });
    live.add(this);
  }

  get pid() {
    return this.extension?.pid ?? null;
  }

  // Resolves with a text once the extension program that this started has ended.
  get ended() {
    return this.extension
      ? this.extension.exited.then(({ code, signal }) => `the extension program ended (${signal ?? code})`)
      : new Promise(() => {});
  }

  async openReader(options = {}) {
    if (this.stopping) {
      throw new Error('the simulated camera is stopped');
    }
    if (!fs.existsSync(this.files.viewer)) {
      throw new Error(`the viewer is not built here (${this.files.viewer}); building it needs libpng`);
    }
    const reader = new CameraReader(this.files.viewer, { runtimeDir: this.runtimeDir, env: process.env, ...options });
    this.readers.add(reader);
    reader.exited.then(() => this.readers.delete(reader));
    return reader;
  }

  // Ends the readers and the camera, and removes the runtime folder if it made it.
  stop() {
    this.stopping ??= (async () => {
      await Promise.all([...this.readers].map((reader) => reader.close()));
      if (this.bridge) {
        await deactivate(this.bridge);
      }
      if (this.extension) {
        await endChild(this.extension);
      }
      killPublished(this.runtimeDir, this.files.extension);
      if (this.owned) {
        fs.rmSync(this.runtimeDir, { recursive: true, force: true });
      }
      live.delete(this);
    })();
    return this.stopping;
  }

  // At exit, when nothing can be awaited any more.
  endNow() {
    for (const reader of this.readers) {
      reader.child.killNow();
    }
    this.extension?.kill('SIGKILL');
    killPublished(this.runtimeDir, this.files.extension);
    if (this.owned) {
      fs.rmSync(this.runtimeDir, { recursive: true, force: true });
    }
  }
}

async function untilStatus(bridge, done, what) {
  let last;
  return until(async () => {
    last = await bridge.getStatus();
    if (done(last)) {
      return last;
    }
    if (last.cameraStatus === 'error') {
      throw failure(what, last);
    }
    return null;
  }, { timeout: START_TIMEOUT_MS, timedOut: () => failure(what, last) });
}

function failure(what, status) {
  return new Error(`the camera did not ${what}: ${status.cameraStatus}${status.reason ? ` (${status.reason})` : ''}`);
}

// Through the bridge, as the application would: install, then "active".
async function activate(camera) {
  enterMachine(camera.runtimeDir, { appPath: camera.appPath, owned: camera.owned });
  const bridge = require('../index.js');
  camera.bridge = bridge;
  const result = bridge.install();
  if (!result.ok) {
    throw new Error(`install failed: ${result.error}`);
  }
  await untilStatus(bridge, (status) => status.cameraStatus === 'active', 'become active');
}

async function deactivate(bridge) {
  bridge.cleanup();
  bridge.uninstall();
  try {
    await untilStatus(bridge, (status) => !status.installed, 'go away');
  } catch {
    // what is left running is killed below
  }
}

// Starts the simulated camera. Options:
//   runtimeDir  the runtime folder (default: a fresh one, removed at stop)
//   appPath     the simulated application under /Applications/ whose frames
//               the camera takes (default "/Applications/Kestro Live.app")
//   activate    lay out the application bundle with the extension and
//               install it through the bridge in this process, as the
//               application does (this process's environment then points
//               at the camera); default: start the extension program directly
async function startCamera({ runtimeDir, appPath = APP_PATH, activate: throughBridge = false } = {}) {
  requireLinux();
  const files = simulatorFiles();
  if (!path.posix.normalize(String(appPath)).startsWith('/Applications/')) {
    throw new Error(`appPath: "${appPath}" is not a path under /Applications/`);
  }
  const folder = takeRuntimeFolder(runtimeDir);
  const camera = new SimulatedCamera({ ...folder, appPath, files });
  try {
    layOutApplication(camera.runtimeDir, { appPath, withExtension: throughBridge });
    if (throughBridge) {
      await activate(camera);
    } else {
      camera.extension = spawnExtension(files.extension, { runtimeDir: camera.runtimeDir, ownsRuntime: camera.owned });
      await waitForEndpoint(camera.extension, camera.runtimeDir, START_TIMEOUT_MS);
    }
  } catch (error) {
    await camera.stop();
    throw error;
  }
  return camera;
}

module.exports = { startCamera, APP_PATH, FRAME_BYTES };
