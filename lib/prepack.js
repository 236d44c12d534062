'use strict';
// npm pack (and publish) runs this first: the tarball carries its
// dependencies (bundleDependencies), so they must be installed here, at the
// versions of the lock file, before npm collects them. A checkout that only
// built (no npm ci yet) has none.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const manifest = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));

function missingBundled() {
  return (manifest.bundleDependencies || []).filter(
    (name) => !fs.existsSync(path.join(root, 'node_modules', name, 'package.json')));
}

if (missingBundled().length > 0) {
  process.stderr.write(`kestro-camera-bridge: installing the bundled ${missingBundled().join(', ')} (npm ci)\n`);
  const npm = process.env.npm_execpath
    ? [process.execPath, [process.env.npm_execpath]] : ['npm', []];
  const run = spawnSync(npm[0], [...npm[1], 'ci', '--no-audit', '--no-fund', '--ignore-scripts'],
    { cwd: root, stdio: ['ignore', 2, 2] });
  const still = missingBundled();
  if (run.status !== 0 || still.length > 0) {
    process.stderr.write(`kestro-camera-bridge: cannot pack without ${still.join(', ') || 'the bundled dependencies'}\n`);
    process.exit(1);
  }
}
