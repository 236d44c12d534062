'use strict';
// Arrangement for the activation and status suites: application bundles on
// disk, the "/Applications/" path that install and uninstall are called from,
// the main queue held so that each step of a request runs when the test says,
// and the texts the bridge reports.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const support = require('./support');
const { until } = require(path.join(__dirname, '..', 'support', 'waits.js'));

const { bridge, control, CAMERA } = support;

// Every request a test submits is scripted; a private runtime folder keeps
// anything else the stand-in might do away from other runs.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kestro-activation-'));
process.env.KESTRO_STANDIN_RUNTIME_DIR = path.join(scratch, 'runtime');
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));

const contract = fs.readFileSync(path.join(__dirname, '..', '..', 'extension', 'KestroStreamContract.h'), 'utf8');
const CAMERA_IDENTIFIER = /#define KESTRO_CAMERA_IDENTIFIER "([^"]+)"/.exec(contract)[1];
const EXTENSION_ID = `${CAMERA_IDENTIFIER}-extension`;

// An application bundle in the scratch folder, with or without the camera
// extension inside (as a folder, or as a plain file, which counts too).
let bundles = 0;
function appBundle({ extension = 'folder' } = {}) {
  bundles += 1;
  const app = path.join(scratch, `Kestro Live ${bundles}.app`);
  const folder = path.join(app, 'Contents', 'Library', 'SystemExtensions');
  fs.mkdirSync(folder, { recursive: true });
  const bundle = path.join(folder, `${EXTENSION_ID}.systemextension`);
  if (extension === 'folder') fs.mkdirSync(bundle);
  if (extension === 'file') fs.writeFileSync(bundle, '');
  return app;
}

// The application as install and uninstall see it; the status query sees
// `statusBundle`, which holds the extension, so its reasons are not about a
// missing bundle.
const APPLICATIONS_APP = `/Applications/Kestro Live ${process.pid}.app`;
let statusBundle;
function useStatusBundle() {
  statusBundle = appBundle();
  control.setMainBundlePath(statusBundle);
}
function callFrom(bundlePath, name) {
  control.setMainBundlePath(bundlePath);
  try {
    return bridge[name]();
  } finally {
    control.setMainBundlePath(statusBundle);
  }
}
const install = (bundlePath = APPLICATIONS_APP) => callFrom(bundlePath, 'install');
const uninstall = (bundlePath = APPLICATIONS_APP) => callFrom(bundlePath, 'uninstall');

const step = {
  approval: () => ({ step: 'approval' }),
  finish: (result = 0) => ({ step: 'finish', result }),
  fail: (description) => ({ step: 'fail', description }),
  replacement: (installedVersion, bundledVersion) => ({ step: 'replacement', installedVersion, bundledVersion }),
};

// The index in submittedRequests() that the next request will get.
const nextRequestIndex = () => control.submittedRequests().length;

async function statusWord() {
  const { cameraStatus, reason } = await bridge.getStatus();
  return reason === undefined ? { cameraStatus } : { cameraStatus, reason };
}

// Waits on other threads: often, and as long as a step may take.
function eventually(probe, what) {
  return until(probe, { timeout: 20000, interval: 5, what });
}

const TEXT = {
  enabling: `${CAMERA} is being enabled and will connect automatically.`,
  allow: `Allow ${CAMERA} in System Settings; it will connect automatically.`,
  disabling: `${CAMERA} is being disabled.`,
  approveDisabling: `Approve disabling ${CAMERA} in System Settings.`,
  restartEnabling: `Restart your Mac to finish enabling ${CAMERA}.`,
  restartDisabling: `Restart your Mac to finish disabling ${CAMERA}.`,
  notInApplicationsActivating: `Kestro Live must be installed in /Applications before activating ${CAMERA}.`,
  notInApplicationsDisabling: `Kestro Live must be installed in /Applications before disabling ${CAMERA}.`,
  unsupported: `${CAMERA} requires Apple Silicon and macOS 13 or newer.`,
  missingExtension: `${CAMERA} Extension is missing from this app bundle.`,
  discoveryFailed: `${CAMERA} status discovery failed.`,
};

module.exports = {
  ...support,
  EXTENSION_ID,
  APPLICATIONS_APP,
  TEXT,
  appBundle,
  useStatusBundle,
  install,
  uninstall,
  step,
  nextRequestIndex,
  statusWord,
  eventually,
};
