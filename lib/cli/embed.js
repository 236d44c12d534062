'use strict';
// kestro-camera embed APP.app: puts this package's camera extension bundle
// into the application and signs what the application carries of the camera,
// inside out, before the application itself is signed. Signing runs only on
// macOS; on Linux the bundle is the simulated one, which the stand-in's
// install() activates.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { natives, root } = require('../binaries.js');
const { EXTENSION_BUNDLE_ID } = require('../simulator/appBundle.js');
const { UsageError } = require('./common.js');

const PACKAGE = 'kestro-camera-bridge';
const BUNDLE = `${EXTENSION_BUNDLE_ID}.systemextension`;
const EXTENSION_ENTITLEMENTS = 'KestroLiveCameraExtension.entitlements';
// Where an Electron application keeps its node_modules: unpacked beside
// app.asar, or a plain app folder (also Forge's packageAfterCopy, before asar).
const RESOURCE_FOLDERS = ['app.asar.unpacked', 'app'];

const usage = `Usage: kestro-camera embed <App.app> [--identity ID] [--entitlements FILE] [--addon FILE]
Copies the camera extension bundle of this package into
<App.app>/Contents/Library/SystemExtensions/${BUNDLE} (replacing
one that is there), then, on macOS, signs it with its own entitlements and the
hardened runtime, signs the addon where the application carries it
(Contents/Resources/{app.asar.unpacked,app}/node_modules/${PACKAGE}/...), and
verifies both with codesign. Run it after the application's files are in place
and before the application is signed (electron-builder: afterPack; Forge:
packageAfterCopy).
  --identity ID        codesign identity, e.g. "Developer ID Application: Name
                       (ABCDE12345)", or - for an ad hoc signature (default:
                       KESTRO_SIGN_IDENTITY; with neither, nothing is signed)
  --entitlements FILE  the extension's entitlements (default: the package's
                       packaging/${EXTENSION_ENTITLEMENTS})
  --addon FILE         the addon inside the application, where it is not at
                       one of the places above
  --help               show this text
On Linux the bundle is the simulated one (the build's Info.plist and a link to
the extension program), and signing and codesign's checks are skipped: they
run only on macOS.
`;

// What this package holds of the extension, and where its addon lies relative
// to the package's folder.
function packageParts(entitlementsOption) {
  const found = natives();
  const packaging = path.dirname(found.infoPlist);
  const parts = {
    executable: path.basename(found.extension),
    entitlements: path.resolve(entitlementsOption ?? path.join(packaging, EXTENSION_ENTITLEMENTS)),
    addonInPackage: path.relative(root, found.addon),
  };
  if (process.platform === 'darwin') {
    parts.bundle = path.join(found.dir, BUNDLE);
    if (!fs.existsSync(path.join(parts.bundle, 'Contents', 'MacOS', parts.executable))) {
      throw new Error(`this package has no extension bundle beside its addon (${parts.bundle}); ` +
        `build it for ${process.platform}-${process.arch} first ("npm run prebuild")`);
    }
  } else if (process.platform === 'linux') {
    parts.program = found.extension;
    parts.infoPlist = found.infoPlist;
    for (const [what, file] of [['the extension program', parts.program], ['the extension\'s Info.plist', parts.infoPlist]]) {
      if (!fs.existsSync(file)) {
        throw new Error(`${what} is not built here (${file})`);
      }
    }
  } else {
    throw new Error(`embed works on macOS (and on Linux with the simulated bundle), not on ${process.platform}`);
  }
  if (process.platform === 'darwin' && !fs.existsSync(parts.entitlements)) {
    throw new Error(`the extension's entitlements ${parts.entitlements} are missing`);
  }
  return parts;
}

function applicationBundle(app) {
  const resolved = path.resolve(app);
  if (!resolved.endsWith('.app') || !fs.existsSync(path.join(resolved, 'Contents', 'Info.plist'))) {
    throw new Error(`${app} is not an application bundle (a folder ending in .app with Contents/Info.plist)`);
  }
  return resolved;
}

// The addon files the application carries: the package's own addon at the
// same place in the application's copy of the package.
function addonsIn(app, parts, addonOption) {
  if (addonOption) {
    const addon = path.resolve(addonOption);
    if (!fs.existsSync(addon)) {
      throw new Error(`the addon ${addonOption} does not exist`);
    }
    return [addon];
  }
  const places = RESOURCE_FOLDERS.map((folder) =>
    path.join(app, 'Contents', 'Resources', folder, 'node_modules', PACKAGE, parts.addonInPackage));
  const found = places.filter((place) => fs.existsSync(place));
  if (found.length === 0) {
    throw new Error(`the application carries no addon at ${places.join(' or ')}: package the application with ` +
      `${PACKAGE} as a dependency and its .node files unpacked (asarUnpack "**/*.node"), or name it with --addon`);
  }
  return found;
}

// The bundle is laid out beside its place and moved in whole, so an
// interrupted run leaves the old bundle or the new one, never half of one.
function copyBundle(app, parts) {
  const folder = path.join(app, 'Contents', 'Library', 'SystemExtensions');
  const dest = path.join(folder, BUNDLE);
  const staging = path.join(folder, `.${BUNDLE}.partial`);
  fs.mkdirSync(folder, { recursive: true });
  fs.rmSync(staging, { recursive: true, force: true });
  try {
    if (parts.bundle) {
      fs.cpSync(parts.bundle, staging, { recursive: true, verbatimSymlinks: true, preserveTimestamps: true });
    } else {
      const contents = path.join(staging, 'Contents');
      fs.mkdirSync(path.join(contents, 'MacOS'), { recursive: true });
      fs.copyFileSync(parts.infoPlist, path.join(contents, 'Info.plist'));
      // The simulated program finds its libraries beside its real path.
      fs.symlinkSync(fs.realpathSync(parts.program), path.join(contents, 'MacOS', parts.executable));
    }
    fs.rmSync(dest, { recursive: true, force: true });
    fs.renameSync(staging, dest);
  } finally {
    fs.rmSync(staging, { recursive: true, force: true });
  }
  return dest;
}

function checkLayout(bundle, executable) {
  const contents = path.join(bundle, 'Contents');
  if (!fs.existsSync(path.join(contents, 'Info.plist'))) {
    throw new Error(`${bundle} has no Contents/Info.plist`);
  }
  try {
    fs.accessSync(path.join(contents, 'MacOS', executable), fs.constants.X_OK);
  } catch {
    throw new Error(`${bundle} has no executable Contents/MacOS/${executable}`);
  }
}

// The codesign runs, in order: the extension with its entitlements, the
// addons, then the checks of both. An ad hoc signature has no time stamp.
function signingSteps({ identity, bundle, entitlements, addons }) {
  const sign = ['--force', '--options', 'runtime', identity === '-' ? '--timestamp=none' : '--timestamp',
    '--sign', identity];
  return [
    [...sign, '--entitlements', entitlements, bundle],
    ...addons.map((addon) => [...sign, addon]),
    ...[bundle, ...addons].map((file) => ['--verify', '--strict', '--verbose=2', file]),
  ];
}

function codesign(args) {
  const run = spawnSync('codesign', args, { stdio: ['ignore', 'inherit', 'inherit'] });
  if (run.error) {
    throw new Error(`codesign: ${run.error.message}`);
  }
  if (run.status !== 0) {
    throw new Error(`codesign ${args.join(' ')} failed (exit ${run.status ?? run.signal})`);
  }
}

// Failures throw: the command reports them and exits 1.
async function run(args) {
  let parsed;
  try {
    parsed = require('node:util').parseArgs({
      args,
      options: {
        identity: { type: 'string' }, entitlements: { type: 'string' }, addon: { type: 'string' },
        help: { type: 'boolean', short: 'h' },
      },
      allowPositionals: true,
      strict: true,
    });
  } catch (error) {
    throw new UsageError(error.message);
  }
  const { values: options, positionals } = parsed;
  if (options.help) {
    process.stdout.write(usage);
    return 0;
  }
  if (positionals.length !== 1) {
    throw new UsageError(positionals.length === 0 ? 'embed needs the application bundle (App.app)'
      : `embed takes one application bundle, not ${positionals.length}`);
  }
  const identity = options.identity ?? (process.env.KESTRO_SIGN_IDENTITY || undefined);
  if (identity === '') {
    throw new UsageError('--identity is empty (- signs ad hoc)');
  }
  // Every input is checked before anything in the application changes.
  const app = applicationBundle(positionals[0]);
  const parts = packageParts(options.entitlements);
  const addons = addonsIn(app, parts, options.addon);
  const say = (line) => process.stdout.write(`${line}\n`);
  const bundle = copyBundle(app, parts);
  checkLayout(bundle, parts.executable);
  say(`embedded ${path.relative(app, bundle)} in ${app}` + (parts.bundle ? '' : ' (the simulated bundle)'));
  for (const addon of addons) {
    say(`the addon: ${path.relative(app, addon)}`);
  }
  if (process.platform !== 'darwin') {
    say(`not signed: signing and codesign's checks run only on macOS (this is ${process.platform})`);
    return 0;
  }
  if (!identity) {
    say('not signed: no identity (--identity or KESTRO_SIGN_IDENTITY; - for ad hoc)');
    return 0;
  }
  for (const step of signingSteps({ identity, bundle, entitlements: parts.entitlements, addons })) {
    codesign(step);
  }
  say(`signed and verified the extension (entitlements ${parts.entitlements}) and ${addons.length} addon file(s) ` +
    `as ${identity === '-' ? 'ad hoc' : `"${identity}"`}`);
  return 0;
}

module.exports = { run, signingSteps, BUNDLE };
