'use strict';
// A simulated "Kestro Live.app" that carries the camera extension, laid out
// as the platform expects:
//   Kestro Live.app/Contents/Info.plist  CFBundleIdentifier, and the team of the
//     stand-in's simulated signature (StandInTeamIdentifier): the build's settings,
//     without which the camera refuses the application's frames
//   Kestro Live.app/Contents/Library/SystemExtensions/<id>.systemextension/
//     Contents/Info.plist          the rendered Info.plist of the build (packaging/), the
//                                  very file a Mac build puts into the bundle
//     Contents/MacOS/<executable>  the extension program (a link to the built one)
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

function plistText(entries) {
  const body = Object.entries(entries)
    .map(([key, value]) => `  <key>${xmlText(key)}</key>\n  <string>${xmlText(value)}</string>\n`)
    .join('');
  return '<?xml version="1.0" encoding="UTF-8"?>\n' +
    '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n' +
    `<plist version="1.0">\n<dict>\n${body}</dict>\n</plist>\n`;
}

// The identity the build signs the application with (its KESTRO_APP_BUNDLE_ID
// and KESTRO_TEAM_ID), from the build's application-identity.json.
function applicationIdentity(file) {
  if (!fs.existsSync(file)) {
    throw new Error(`${file} is missing; configure the build first`);
  }
  return JSON.parse(fs.readFileSync(file, 'utf8'));
}

// The real folder under `runtime` of an application path under /Applications/.
function applicationFolder(runtime, appPath) {
  const normal = path.posix.normalize(String(appPath)).replace(/\/+$/, '');
  const relative = normal.slice('/Applications/'.length);
  if (!normal.startsWith('/Applications/') || relative === '') {
    throw new Error(`the application path "${appPath}" is not a folder under /Applications/`);
  }
  return path.join(runtime, 'Applications', relative);
}

// The application's own Info.plist under `runtime`, as the build signs it;
// returns the application's real folder.
function makeApplicationInfo(runtime, { identity, appPath = APP_PATH }) {
  const app = applicationFolder(runtime, appPath);
  fs.mkdirSync(path.join(app, 'Contents'), { recursive: true });
  fs.writeFileSync(path.join(app, 'Contents', 'Info.plist'), plistText({
    CFBundleIdentifier: identity.bundleIdentifier,
    StandInTeamIdentifier: identity.teamIdentifier,
  }));
  return app;
}

// Makes the bundle under `runtime` for the application path `appPath` (under
// /Applications/) carrying the extension `program` with its rendered
// `infoPlist`; returns the application's real folder.
function makeApplicationBundle(runtime, { program, infoPlist, identity, appPath = APP_PATH }) {
  if (!program || !fs.existsSync(program)) {
    throw new Error(`the extension program ${program} is missing; build KestroLiveCameraExtension first`);
  }
  if (!infoPlist || !fs.existsSync(infoPlist)) {
    throw new Error(`the extension's Info.plist ${infoPlist} is missing; configure the build first`);
  }
  const app = makeApplicationInfo(runtime, { identity, appPath });
  const contents = path.join(app, 'Contents', 'Library', 'SystemExtensions', `${EXTENSION_BUNDLE_ID}.systemextension`,
    'Contents');
  fs.mkdirSync(path.join(contents, 'MacOS'), { recursive: true });
  const executable = path.join(contents, 'MacOS', EXECUTABLE);
  fs.rmSync(executable, { force: true });
  fs.symlinkSync(path.resolve(program), executable);
  fs.copyFileSync(infoPlist, path.join(contents, 'Info.plist'));
  return app;
}

module.exports = {
  APP_PATH, EXTENSION_BUNDLE_ID, applicationIdentity, applicationFolder, makeApplicationInfo, makeApplicationBundle,
};
