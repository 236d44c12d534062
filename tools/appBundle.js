'use strict';
// The simulated application bundle (lib/simulator/appBundle.js) with the
// paths of a CMake build folder, as the checkout's tools and tests use it.
const path = require('node:path');
const bundle = require('../lib/simulator/appBundle.js');

const { APP_PATH, EXTENSION_BUNDLE_ID } = bundle;

function applicationIdentity(buildDir) {
  return bundle.applicationIdentity(path.join(buildDir, 'application-identity.json'));
}

function makeApplicationInfo(runtime, { buildDir, identity = applicationIdentity(buildDir), appPath = APP_PATH }) {
  return bundle.makeApplicationInfo(runtime, { identity, appPath });
}

// `infoPlist` defaults to the one the build rendered beside the program's
// folder: the program sits at <build>/extension/KestroLiveCameraExtension.
function makeApplicationBundle(runtime, { program, infoPlist, appPath = APP_PATH } = {}) {
  const buildDir = path.dirname(path.dirname(path.resolve(String(program))));
  if (!program || !require('node:fs').existsSync(program)) {
    return bundle.makeApplicationBundle(runtime, { program, appPath });
  }
  return bundle.makeApplicationBundle(runtime, {
    program,
    infoPlist: infoPlist || path.join(buildDir, 'packaging', 'Info.plist'),
    identity: applicationIdentity(buildDir),
    appPath,
  });
}

module.exports = { APP_PATH, EXTENSION_BUNDLE_ID, applicationIdentity, makeApplicationInfo, makeApplicationBundle };
