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
const { runningSimulation, alreadySimulated } = require('./simulator/runtimeFolder.js');
const { until } = require('./simulator/until.js');

const START_TIMEOUT_MS = 10000;

const live = new Set();
process.on('exit', () => {
  for (const camera of live) {
    camera.endNow();
  }
});

class SimulatedCamera {
  constructor({ runtimeDir, owned, made, appPath, files }) {
    this.runtimeDir = runtimeDir;
    this.appPath = appPath;
    this.owned = owned;
    this.made = made;
    // Set when another simulated system turned out to hold the folder: what
    // publishes there is its, not ours to end.
    this.foreign = false;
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
      this.removeWhatIsOurs();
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
    this.removeWhatIsOurs();
  }

  removeWhatIsOurs() {
    if (this.foreign) {
      return;
    }
    killPublished(this.runtimeDir, this.files.extension);
    if (this.made) {
      fs.rmSync(this.made, { recursive: true, force: true });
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
  // What install() starts holds the folder's lock, as a simulated system does.
  process.env.KESTRO_STANDIN_SIMULATED_SYSTEM = '1';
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

const OPTIONS = Object.freeze(['runtimeDir', 'appPath', 'activate']);

function shown(value) {
  if (typeof value === 'string') {
    return JSON.stringify(value);
  }
  return value !== null && typeof value === 'object' ? 'an object' : String(value);
}

// The options as given, each of the type it must have.
function checkOptions(options) {
  if (options === undefined) {
    return {};
  }
  if (options === null || typeof options !== 'object' || Array.isArray(options)) {
    throw new TypeError(`startCamera: the options must be an object ({ runtimeDir, appPath, activate }), ` +
      `not ${Array.isArray(options) ? 'an array' : shown(options)}`);
  }
  const unknown = Object.keys(options).find((key) => !OPTIONS.includes(key));
  if (unknown !== undefined) {
    throw new TypeError(`startCamera: unknown option "${unknown}"; the options are runtimeDir, appPath and activate`);
  }
  const { runtimeDir, appPath, activate: throughBridge } = options;
  if (runtimeDir !== undefined && (typeof runtimeDir !== 'string' || runtimeDir === '')) {
    throw new TypeError(`startCamera: runtimeDir must be a folder's path (a non-empty string), not ${shown(runtimeDir)}`);
  }
  if (appPath !== undefined && typeof appPath !== 'string') {
    throw new TypeError(`startCamera: appPath must be a path under /Applications/ (a string), not ${shown(appPath)}`);
  }
  if (throughBridge !== undefined && typeof throughBridge !== 'boolean') {
    throw new TypeError(`startCamera: activate must be true or false, not ${shown(throughBridge)}`);
  }
  return options;
}

// Starts the simulated camera. Options:
//   runtimeDir  the runtime folder (default: a fresh one, removed at stop);
//               one simulated camera runs in a folder at a time
//   appPath     the simulated application under /Applications/ whose frames
//               the camera takes (default "/Applications/Kestro Live.app")
//   activate    lay out the application bundle with the extension and
//               install it through the bridge in this process, as the
//               application does (this process's environment then points
//               at the camera); default: start the extension program directly
async function startCamera(options) {
  const { runtimeDir, appPath = APP_PATH, activate: throughBridge = false } = checkOptions(options);
  requireLinux();
  const files = simulatorFiles();
  if (!path.posix.normalize(appPath).startsWith('/Applications/')) {
    throw new Error(`appPath: "${appPath}" is not a path under /Applications/`);
  }
  const folder = takeRuntimeFolder(runtimeDir);
  // Refused before anything is laid out in it: the folder is the other's.
  const running = runningSimulation(folder.runtimeDir);
  if (running) {
    throw alreadySimulated(folder.runtimeDir, running);
  }
  const camera = new SimulatedCamera({ ...folder, appPath, files });
  try {
    layOutApplication(camera.runtimeDir, { appPath, withExtension: throughBridge });
    if (throughBridge) {
      await activate(camera);
    } else {
      camera.extension = spawnExtension(files.extension, { runtimeDir: camera.runtimeDir, ownsRuntime: camera.owned,
        env: { ...process.env, KESTRO_STANDIN_SIMULATED_SYSTEM: '1' } });
      // One that started at the same time may have taken the folder first.
      await waitForEndpoint(camera.extension, camera.runtimeDir, START_TIMEOUT_MS, () => {
        const other = runningSimulation(camera.runtimeDir);
        camera.foreign = Boolean(other) && other.pid !== camera.pid;
        return camera.foreign ? alreadySimulated(camera.runtimeDir, other) : null;
      });
    }
  } catch (error) {
    await camera.stop();
    throw error;
  }
  return camera;
}

module.exports = { startCamera, APP_PATH, FRAME_BYTES };
