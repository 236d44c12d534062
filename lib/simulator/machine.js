'use strict';
// The simulated machine's pieces: the package's built programs, a runtime
// folder, the simulated application in it, this process pointed at both, and
// the signals that end it all.
const fs = require('node:fs');
const { natives } = require('../binaries.js');
const { APP_PATH, applicationIdentity, makeApplicationInfo, makeApplicationBundle } = require('./appBundle.js');
const { makeRuntimeFolder, takeRuntimeFolder } = require('./runtimeFolder.js');

function requireLinux() {
  if (process.platform !== 'linux') {
    throw new Error('the simulated camera runs only on Linux; on a Mac, install() activates the real extension');
  }
}

// The programs and files of this package's build; each must be there.
function simulatorFiles() {
  const found = natives();
  for (const [what, file] of [['the extension program', found.extension], ['the application identity', found.identity],
    ['the extension\'s Info.plist', found.infoPlist]]) {
    if (!fs.existsSync(file)) {
      throw new Error(`${what} is not built here (${file})`);
    }
  }
  return found;
}

// Lays out the simulated application `appPath` in `runtimeDir`: only its
// signed identity, or with `withExtension` the whole bundle that carries the
// extension, as install() needs it.
function layOutApplication(runtimeDir, { appPath = APP_PATH, withExtension = false } = {}) {
  const files = simulatorFiles();
  const identity = applicationIdentity(files.identity);
  return withExtension
    ? makeApplicationBundle(runtimeDir, { program: files.extension, infoPlist: files.infoPlist, identity, appPath })
    : makeApplicationInfo(runtimeDir, { identity, appPath });
}

// Points this process's stand-in at the runtime folder, running as the
// application `appPath`; with `owned`, what install() starts there removes
// the folder when this process goes. Before the bridge is loaded: the
// stand-in reads the application once.
function enterMachine(runtimeDir, { appPath = APP_PATH, owned = false } = {}) {
  process.env.KESTRO_STANDIN_RUNTIME_DIR = runtimeDir;
  process.env.KESTRO_STANDIN_MAIN_BUNDLE = appPath;
  if (owned) {
    process.env.KESTRO_STANDIN_RUNTIME_OWNED_BY_STARTER = '1';
  }
}

// A fresh runtime folder with the simulated application's identity laid out,
// and this process entered into it (see enterMachine); returns the folder.
function freshMachine(prefix, { owned = false } = {}) {
  const runtimeDir = makeRuntimeFolder(prefix);
  layOutApplication(runtimeDir);
  enterMachine(runtimeDir, { owned });
  return runtimeDir;
}

// What ends a simulated machine's user as Ctrl-C does: also a terminal's
// TERM, and a hang-up (without a handler Node would exit and leave it all).
const STOP_SIGNALS = Object.freeze(['SIGINT', 'SIGTERM', 'SIGHUP']);

// Calls `handler(signal)` on each of `signals`; returns what removes it again.
function onStopSignal(handler, signals = STOP_SIGNALS) {
  for (const signal of signals) {
    process.on(signal, handler);
  }
  return () => {
    for (const signal of signals) {
      process.removeListener(signal, handler);
    }
  };
}

module.exports = {
  requireLinux, simulatorFiles, makeRuntimeFolder, takeRuntimeFolder, layOutApplication, enterMachine, freshMachine,
  STOP_SIGNALS, onStopSignal,
};
