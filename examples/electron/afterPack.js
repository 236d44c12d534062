// @ts-check
'use strict';
// electron-builder's afterPack hook: `kestro-camera embed` puts the camera
// extension into the application and signs it (with its own entitlements)
// and the addon, after the files are in place and before electron-builder
// signs the application around them. electron-builder leaves the extension
// alone (mac.signIgnore) and signs the addon again, as all nested code, with
// its inherit entitlements. The identity is KESTRO_SIGN_IDENTITY, else
// electron-builder's own mac.identity ("-" signs ad hoc); with neither,
// nothing is signed, as electron-builder then signs nothing either.
const { execFileSync } = require('node:child_process');
const path = require('node:path');

const bin = path.join(path.dirname(require.resolve('kestro-camera-bridge/package.json')), 'bin', 'kestro-camera.js');

/**
 * @param {{ appOutDir: string, electronPlatformName: string,
 *           packager: { appInfo: { productFilename: string },
 *                       platformSpecificBuildOptions: { identity?: string | null } } }} context
 */
exports.default = async function embedCamera(context) {
  if (context.electronPlatformName !== 'darwin') {
    return;
  }
  const app = path.join(context.appOutDir, `${context.packager.appInfo.productFilename}.app`);
  const identity = process.env.KESTRO_SIGN_IDENTITY || context.packager.platformSpecificBuildOptions.identity;
  execFileSync(process.execPath, [bin, 'embed', app, ...(identity ? ['--identity', identity] : [])],
    { stdio: 'inherit' });
};
