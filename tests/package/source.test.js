'use strict';
// The package where no prebuilt binary fits: the install builds from source,
// keeps only its products and removes its build tree; a machine without the
// tools or libraries it needs is told which, and how to install them.
const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');
const { root, cleanEnv, pack, install, folderBytes, listFiles } = require('./support.js');
const { findMissing, describeMissing } = require(path.join(root, 'lib', 'buildRequirements.js'));

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kestro-package-source-'));
const env = cleanEnv();
const app = path.join(work, 'app');
const pkg = path.join(app, 'node_modules', 'kestro-camera-bridge');
let installed;

// The tarball as published for a platform it carries no binaries for.
function withoutPrebuilds(tarball) {
  const unpacked = path.join(work, 'unpacked');
  fs.mkdirSync(unpacked);
  execFileSync('tar', ['-xzf', tarball, '-C', unpacked]);
  fs.rmSync(path.join(unpacked, 'package', 'prebuilds'), { recursive: true, force: true });
  const bare = path.join(work, 'kestro-camera-bridge-bare.tgz');
  execFileSync('tar', ['-czf', bare, '-C', unpacked, 'package']);
  return bare;
}

before(() => {
  const packed = pack(work, env);
  const bare = withoutPrebuilds(path.join(work, packed.filename));
  installed = install(bare, app, env, { cache: path.join(work, 'npm-cache') });
});

after(() => fs.rmSync(work, { recursive: true, force: true }));

test('the build at install keeps only its binaries and rendered bundle files, and warns of nothing', (t) => {
  assert.match(installed.output, /no prebuilt binary for linux-x64: building it/);
  assert.doesNotMatch(installed.output + installed.errors, /warning:/);
  const kept = listFiles(path.join(pkg, 'build')).sort();
  assert.deepEqual(kept, ['Release/KestroCameraBridge.napi.node', 'Release/KestroLiveCameraExtension',
    'Release/application-identity.json', 'Release/kestro-standin-keeper', 'Release/kestro-standin-runtime-folder',
    'Release/kestro-viewer',
    'Release/libKestroPlatform.so', 'Release/packaging/Info.plist', 'Release/packaging/KestroLive.entitlements',
    'Release/packaging/KestroLiveCameraExtension.entitlements']);
  const bytes = folderBytes(pkg);
  t.diagnostic(`installed in ${installed.ms} ms, ${(bytes / 1024 / 1024).toFixed(1)} MB`);
  assert.ok(bytes <= 15 * 1024 * 1024, `the installed package takes ${(bytes / 1024 / 1024).toFixed(1)} MB`);
  const run = spawnSync(process.execPath, ['-e', 'console.log(Object.keys(require("kestro-camera-bridge")).join())'],
    { cwd: app, env, encoding: 'utf8' });
  assert.equal(run.stdout.trim(), 'getStatus,install,uninstall,prepare,start,pushFrame,stop,cleanup', run.stderr);
});

test('without CMake and a compiler the install names both and how to install them, and builds nothing', () => {
  // Only node on PATH, and a compiler that is not there.
  const bin = path.join(work, 'only-node');
  fs.mkdirSync(bin);
  fs.symlinkSync(process.execPath, path.join(bin, 'node'));
  fs.rmSync(path.join(pkg, 'build'), { recursive: true, force: true });
  const run = spawnSync(process.execPath, [path.join(pkg, 'lib', 'install.js')],
    { cwd: pkg, env: { ...env, PATH: bin, CXX: path.join(work, 'no-such-compiler'), INIT_CWD: app }, encoding: 'utf8' });
  assert.equal(run.status, 1, run.stderr);
  for (const needed of ['CMake 3.25 or later', 'Debian: sudo apt-get install cmake', 'macOS:  brew install cmake',
    'a C++20 compiler', 'Debian: sudo apt-get install g++', 'macOS:  xcode-select --install',
    'Install those, then run the same "npm install" again.']) {
    assert.ok(run.stderr.includes(needed), `"${needed}" is not in: ${run.stderr}`);
  }
  assert.ok(!fs.existsSync(path.join(pkg, 'build')), 'it started a build');
  // npm has taken the package back by then: a rebuild would find nothing to build.
  assert.doesNotMatch(run.stderr, /npm rebuild/);
});

test('a compile that fails shows the compiler\'s last error lines and the next step', () => {
  // A compiler that passes every check but fails on the package's own sources.
  const compiler = path.join(work, 'c++-failing');
  fs.writeFileSync(compiler, '#!/bin/sh\n' +
    `case " $* " in *" -c ${pkg}/"*) echo "${pkg}/bridge/Broken.cpp:1:1: error: simulated failure" >&2; exit 1;; esac\n` +
    'exec c++ "$@"\n', { mode: 0o755 });
  fs.rmSync(path.join(pkg, 'build'), { recursive: true, force: true });
  const run = spawnSync(process.execPath, [path.join(pkg, 'lib', 'install.js')],
    { cwd: pkg, env: { ...env, CXX: compiler, INIT_CWD: app }, encoding: 'utf8', timeout: 300000 });
  assert.equal(run.status, 1, run.stderr);
  const message = run.stderr.slice(run.stderr.lastIndexOf('kestro-camera-bridge: the build failed:'));
  assert.match(message, /^kestro-camera-bridge: the build failed: cmake --build .* failed \(exit \d+\)\n/);
  assert.match(message, new RegExp(`\nThe last error lines:\n( {2}.*\n)*? {2}${pkg}/bridge/Broken\.cpp:1:1: error: ` +
    'simulated failure\n'));
  assert.doesNotMatch(message, /\n {2}g?make(\[\d+\])?: \*\*\*/, 'make\'s echoes are not errors of their own');
  assert.match(message, /\nNext: .*Then run the same "npm install" again/);
  assert.ok(!fs.existsSync(path.join(pkg, 'build', 'tree')), 'the failed build left its tree');
});

test('a missing library is named, and one only the viewer needs does not stop the build', () => {
  // A compiler that finds everything but libpng.
  const compiler = path.join(work, 'c++-without-libpng');
  fs.writeFileSync(compiler, '#!/bin/sh\nsource=$(cat)\ncase "$source" in *png.h*) exit 1;; esac\n' +
    'printf "%s" "$source" | exec c++ "$@"\n', { mode: 0o755 });
  const missing = findMissing({ env: { ...env, CXX: compiler } });
  assert.deepEqual(missing.map((need) => need.name), ['libpng']);
  assert.ok(missing[0].optional);
  assert.match(describeMissing(missing), /libpng, without it the viewer .* is not built\n {6}Debian: sudo apt-get install libpng-dev\n {6}macOS: {2}brew install libpng/);
});
