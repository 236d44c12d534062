'use strict';
// A simulated "Kestro Live.app" that carries the camera extension, laid out
// as the platform expects:
//   Kestro Live.app/Contents/Library/SystemExtensions/<id>.systemextension/
//     Contents/Info.plist          the build's rendered Info.plist (build/packaging/), the
//                                  very file a Mac build puts into the bundle
//     Contents/MacOS/<executable>  the extension program (a link to the build's)
// The stand-in maps its "/Applications/" to "<runtime folder>/Applications",
// so the application's path as the bridge sees it stays APP_PATH.
const fs = require('node:fs');
const path = require('node:path');

const APP_PATH = '/Applications/Kestro Live.app';
const EXTENSION_BUNDLE_ID = 'com.kestro.live.camera-extension';
const EXECUTABLE = 'KestroLiveCameraExtension';

// Makes the bundle under `runtime` for the application path `appPath` (under
// /Applications/); returns the application's real folder. `infoPlist`
// defaults to the one the build rendered beside the program's folder
// (<build>/packaging/Info.plist).
function makeApplicationBundle(runtime, { program, infoPlist, appPath = APP_PATH } = {}) {
  if (!program || !fs.existsSync(program)) {
    throw new Error(`the extension program ${program} is missing; build KestroLiveCameraExtension first`);
  }
  const info = infoPlist || path.join(path.dirname(path.resolve(program)), '..', 'packaging', 'Info.plist');
  if (!fs.existsSync(info)) {
    throw new Error(`the extension's Info.plist ${info} is missing; configure the build first`);
  }
  const normal = path.posix.normalize(String(appPath)).replace(/\/+$/, '');
  const relative = normal.slice('/Applications/'.length);
  if (!normal.startsWith('/Applications/') || relative === '') {
    throw new Error(`the application path "${appPath}" is not a folder under /Applications/`);
  }
  const app = path.join(runtime, 'Applications', relative);
  const contents = path.join(app, 'Contents', 'Library', 'SystemExtensions', `${EXTENSION_BUNDLE_ID}.systemextension`,
    'Contents');
  fs.mkdirSync(path.join(contents, 'MacOS'), { recursive: true });
  const executable = path.join(contents, 'MacOS', EXECUTABLE);
  fs.rmSync(executable, { force: true });
  fs.symlinkSync(path.resolve(program), executable);
  fs.copyFileSync(info, path.join(contents, 'Info.plist'));
  return app;
}

module.exports = { APP_PATH, EXTENSION_BUNDLE_ID, makeApplicationBundle };
