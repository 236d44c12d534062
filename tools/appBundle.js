'use strict';
// A simulated "Kestro Live.app" that carries the camera extension, laid out
// as the platform expects:
//   Kestro Live.app/Contents/Library/SystemExtensions/<id>.systemextension/
//     Contents/Info.plist          CFBundleIdentifier, CFBundleVersion, CFBundleExecutable
//     Contents/MacOS/<executable>  the extension program (a link to the build's)
// The stand-in maps its "/Applications/" to "<runtime folder>/Applications",
// so the application's path as the bridge sees it stays APP_PATH.
const fs = require('node:fs');
const path = require('node:path');

const APP_PATH = '/Applications/Kestro Live.app';
const EXTENSION_BUNDLE_ID = 'com.kestro.live.camera-extension';
const EXECUTABLE = 'KestroLiveCameraExtension';

function xmlText(text) {
  return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

function infoPlist(entries) {
  const body = Object.entries(entries)
    .map(([key, value]) => `  <key>${xmlText(key)}</key>\n  <string>${xmlText(value)}</string>\n`)
    .join('');
  return '<?xml version="1.0" encoding="UTF-8"?>\n' +
    '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n' +
    `<plist version="1.0">\n<dict>\n${body}</dict>\n</plist>\n`;
}

// Makes the bundle under `runtime` for the application path `appPath` (under
// /Applications/); returns the application's real folder.
function makeApplicationBundle(runtime, { program, version = '1', identifier = EXTENSION_BUNDLE_ID,
  appPath = APP_PATH } = {}) {
  if (!program || !fs.existsSync(program)) {
    throw new Error(`the extension program ${program} is missing; build KestroLiveCameraExtension first`);
  }
  const normal = path.posix.normalize(String(appPath)).replace(/\/+$/, '');
  const relative = normal.slice('/Applications/'.length);
  if (!normal.startsWith('/Applications/') || relative === '') {
    throw new Error(`the application path "${appPath}" is not a folder under /Applications/`);
  }
  const app = path.join(runtime, 'Applications', relative);
  const contents = path.join(app, 'Contents', 'Library', 'SystemExtensions', `${identifier}.systemextension`,
    'Contents');
  fs.mkdirSync(path.join(contents, 'MacOS'), { recursive: true });
  const executable = path.join(contents, 'MacOS', EXECUTABLE);
  fs.rmSync(executable, { force: true });
  fs.symlinkSync(path.resolve(program), executable);
  fs.writeFileSync(path.join(contents, 'Info.plist'), infoPlist({
    CFBundleIdentifier: identifier,
    CFBundleVersion: version,
    CFBundleExecutable: EXECUTABLE,
  }));
  return app;
}

module.exports = { APP_PATH, EXTENSION_BUNDLE_ID, makeApplicationBundle };
