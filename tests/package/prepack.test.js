'use strict';
// npm pack warns when the tarball would carry no prebuilt binaries, or ones
// made before a source changed: run on a small package that packs with the
// real pack step, so that the checkout's own prebuilds/ stay as they are.
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const { root, cleanEnv } = require('./support.js');

function fixture(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestro-prepack-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.mkdirSync(path.join(dir, 'lib'));
  fs.copyFileSync(path.join(root, 'lib', 'prepack.js'), path.join(dir, 'lib', 'prepack.js'));
  fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify({
    name: 'kestro-camera-bridge', version: '0.0.0', files: ['lib/', 'bridge/', 'platform/', 'prebuilds/'],
    scripts: { prepack: 'node lib/prepack.js' },
  }));
  for (const file of ['bridge/Camera.cpp', 'platform/standin/Stand.cpp', 'platform/macos/Mac.mm']) {
    fs.mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
    fs.writeFileSync(path.join(dir, file), '');
  }
  return dir;
}

function pack(dir) {
  const run = spawnSync('npm', ['pack', '--dry-run'], { cwd: dir, env: cleanEnv(), encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return run.stderr.split('\n').filter((line) => line.startsWith('kestro-camera-bridge: warning: '));
}

const at = (dir, file, date) => fs.utimesSync(path.join(dir, file), new Date(date), new Date(date));

test('npm pack warns when prebuilds/ is missing or older than the sources, and only then', (t) => {
  const dir = fixture(t);
  assert.deepEqual(pack(dir), ['kestro-camera-bridge: warning: prebuilds/ is missing: every install of this ' +
    'tarball would compile the package, which needs CMake and a C++20 compiler there. Run "npm run prebuild" ' +
    'before "npm pack" (on a Mac too, for darwin).']);

  fs.mkdirSync(path.join(dir, 'prebuilds', 'linux-x64'), { recursive: true });
  for (const file of ['bridge/Camera.cpp', 'platform/standin/Stand.cpp', 'platform/macos/Mac.mm']) {
    at(dir, file, '2026-01-01');
  }
  at(dir, 'prebuilds/linux-x64', '2026-02-01');
  assert.deepEqual(pack(dir), [], 'a prebuild made after every source');

  // A change to the Mac's sources alone does not make the Linux binaries old.
  at(dir, 'platform/macos/Mac.mm', '2026-03-01');
  assert.deepEqual(pack(dir), []);

  at(dir, 'bridge/Camera.cpp', '2026-03-01');
  assert.deepEqual(pack(dir), ['kestro-camera-bridge: warning: prebuilds/linux-x64/ is older than the sources ' +
    '(bridge/Camera.cpp changed after it was made): the tarball would ship binaries that do not match them. ' +
    `Run "npm run prebuild" ${process.platform === 'linux' ? '' : 'on linux '}before "npm pack".`]);
});
