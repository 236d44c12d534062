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

// What the native build reads, and what one platform's build leaves out.
const SOURCES = ['CMakeLists.txt', 'cmake', 'packaging', 'common', 'extension', 'bridge', 'platform',
  'tools/CMakeLists.txt', 'tools/viewer', 'tools/TestPattern.h'];
const OTHER_PLATFORM = { linux: ['platform/macos', 'platform/macos-check'], darwin: ['platform/standin'] };

// The newest source file (not its documentation) under `entries`, leaving out `skip`.
function newestSource(entries, skip) {
  let newest = null;
  const visit = (relative) => {
    if (skip.includes(relative)) {
      return;
    }
    let status;
    try {
      status = fs.statSync(path.join(root, relative));
    } catch {
      return;
    }
    if (status.isDirectory()) {
      for (const name of fs.readdirSync(path.join(root, relative))) {
        visit(path.posix.join(relative, name));
      }
    } else if (!relative.endsWith('.md') && (!newest || status.mtimeMs > newest.mtimeMs)) {
      newest = { file: relative, mtimeMs: status.mtimeMs };
    }
  };
  entries.forEach(visit);
  return newest;
}

// Warnings about prebuilds/: missing (every install of the tarball would
// compile), or made before a source changed (it would ship binaries that do
// not match the sources). A prebuild folder's own time is when it was made.
function prebuildWarnings() {
  const folder = path.join(root, 'prebuilds');
  const made = fs.existsSync(folder) ? fs.readdirSync(folder, { withFileTypes: true }).filter((entry) => entry.isDirectory()
    && !entry.name.endsWith('-build')) : [];
  if (made.length === 0) {
    return ['prebuilds/ is missing: every install of this tarball would compile the package, which needs CMake and a ' +
      'C++20 compiler there. Run "npm run prebuild" before "npm pack" (on a Mac too, for darwin).'];
  }
  return made.flatMap(({ name }) => {
    const builtAt = fs.statSync(path.join(folder, name)).mtimeMs;
    const platform = name.split('-')[0];
    const newest = newestSource(SOURCES, OTHER_PLATFORM[platform] ?? []);
    if (!newest || newest.mtimeMs <= builtAt) {
      return [];
    }
    return [`prebuilds/${name}/ is older than the sources (${newest.file} changed after it was made): the tarball ` +
      `would ship binaries that do not match them. Run "npm run prebuild" ${platform === process.platform ? '' :
        `on ${platform} `}before "npm pack".`];
  });
}

for (const warning of prebuildWarnings()) {
  process.stderr.write(`kestro-camera-bridge: warning: ${warning}\n`);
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
