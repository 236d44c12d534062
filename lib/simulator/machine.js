'use strict';
// The simulated machine's pieces: the package's built programs, a runtime
// folder, and the simulated application in it.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { natives } = require('../binaries.js');
const { APP_PATH, applicationIdentity, makeApplicationInfo, makeApplicationBundle } = require('./appBundle.js');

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

// A fresh runtime folder (mode 0700) in the temporary directory.
function makeRuntimeFolder(prefix = 'kestro-camera-') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  fs.chmodSync(dir, 0o700);
  return dir;
}

// The folder `dir` (made when missing), or a fresh one; `owned` when this
// process made it, so that it goes again at the end.
function takeRuntimeFolder(dir) {
  if (!dir) {
    return { runtimeDir: makeRuntimeFolder(), owned: true };
  }
  const runtimeDir = path.resolve(dir);
  const existed = fs.existsSync(runtimeDir);
  fs.mkdirSync(runtimeDir, { recursive: true, mode: 0o700 });
  return { runtimeDir, owned: !existed };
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

module.exports = { requireLinux, simulatorFiles, makeRuntimeFolder, takeRuntimeFolder, layOutApplication };
