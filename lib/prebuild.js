'use strict';
// npm run prebuild: the release binaries of this platform into
// prebuilds/<platform>-<arch>/, which `npm pack` then ships and
// node-gyp-build finds at install, with the CMake settings given after `--`
// (the team and the application's identifier). A macOS build that holds both
// architectures goes to darwin-x64+arm64.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { BuildError, buildNative, root } = require('./nativeBuild.js');

// The architectures of a macOS binary, in node-gyp-build's names.
function darwinArchitectures(file) {
  const run = spawnSync('lipo', ['-archs', file], { encoding: 'utf8' });
  if (run.status !== 0) {
    return [process.arch];
  }
  const names = run.stdout.trim().split(/\s+/).map((arch) => (arch === 'x86_64' ? 'x64' : arch));
  return ['x64', 'arm64'].filter((arch) => names.includes(arch));
}

async function main() {
  const tree = path.join(root, 'build-prebuild');
  const staging = path.join(root, 'prebuilds', `${process.platform}-build`);
  // The tree stays, so that running it again builds only what changed.
  // CMake settings after `--`, e.g. npm run prebuild -- -DKESTRO_TEAM_ID=ABCDE12345
  const settings = process.argv.slice(2);
  const wrong = settings.find((setting) => !/^-D[A-Za-z_][A-Za-z0-9_]*(:[A-Z]+)?=/.test(setting));
  if (wrong !== undefined) {
    throw new BuildError(`"${wrong}" is not a CMake setting (-DNAME=VALUE)`);
  }
  const addon = await buildNative({ dest: staging, tree, jobs: os.availableParallelism(), keepTree: true,
    extraArgs: settings });
  const arch = process.platform === 'darwin' ? darwinArchitectures(addon).join('+') : process.arch;
  const dest = path.join(root, 'prebuilds', `${process.platform}-${arch}`);
  fs.rmSync(dest, { recursive: true, force: true });
  fs.renameSync(staging, dest);
  process.stdout.write(`kestro-camera-bridge: prebuilt ${path.relative(root, dest)}/\n`);
}

main().catch((error) => {
  if (!(error instanceof BuildError)) {
    throw error;
  }
  const lines = (error.errorLines ?? []).map((line) => `  ${line}\n`).join('');
  process.stderr.write(`kestro-camera-bridge: ${error.message}\n${lines}`);
  process.exitCode = 1;
});
