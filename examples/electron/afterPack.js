// @ts-check
'use strict';
// electron-builder's afterPack hook: signs the addon and the camera extension,
// the extension with its own entitlements, before electron-builder signs the
// application around them (its own signing would give nested code the
// application's entitlements). The identity comes from KESTRO_SIGN_IDENTITY,
// e.g. "Developer ID Application: Your Name (ABCDE12345)"; without it nothing
// is signed here.
const { execFileSync } = require('node:child_process');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');

/**
 * @param {{ appOutDir: string, electronPlatformName: string,
 *           packager: { appInfo: { productFilename: string } } }} context
 */
exports.default = async function signCamera(context) {
  const identity = process.env.KESTRO_SIGN_IDENTITY;
  if (context.electronPlatformName !== 'darwin' || !identity) {
    return;
  }
  const contents = path.join(context.appOutDir, `${context.packager.appInfo.productFilename}.app`, 'Contents');
  const extension = path.join(contents, 'Library', 'SystemExtensions',
    'com.kestro.live.camera-extension.systemextension');
  const addon = path.join(contents, 'Resources', 'app.asar.unpacked', 'node_modules', 'kestro-camera-bridge',
    'build', 'bridge', 'KestroCameraBridge.node');
  execFileSync(path.join(root, 'packaging', 'sign.sh'),
    [identity, extension, path.join(root, 'build-mac', 'packaging', 'KestroLiveCameraExtension.entitlements'), addon],
    { stdio: 'inherit' });
};
