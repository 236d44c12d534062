'use strict';
// What the package suites share: the package packed as it is published and
// installed from the tarball into a fresh application folder, offline with
// an empty npm cache, as an application gets it.
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const waits = require(path.join(root, 'tests', 'support', 'waits.js'));
const { running, stopped } = require(path.join(root, 'tests', 'support', 'processes.js'));

// Nothing of the repository's own build or runtime folder leaks in.
function cleanEnv() {
  const env = { ...process.env };
  for (const name of ['KESTRO_BUILD_DIR', 'KESTRO_STANDIN_RUNTIME_DIR', 'KESTRO_STANDIN_MAIN_BUNDLE', 'LD_PRELOAD',
    'KESTRO_STANDIN_STARTER_PID', 'KESTRO_STANDIN_RUNTIME_OWNED_BY_STARTER']) {
    delete env[name];
  }
  return env;
}

// The suites run side by side: one at a time builds prebuilds/ and packs.
const LOCK = path.join(root, 'build-prebuild.lock');
const STALE_LOCK_MS = 15 * 60 * 1000;

function withLock(fn) {
  for (;;) {
    try {
      fs.mkdirSync(LOCK);
      break;
    } catch (error) {
      if (error.code !== 'EEXIST') {
        throw error;
      }
      try {
        if (Date.now() - fs.statSync(LOCK).mtimeMs > STALE_LOCK_MS) {
          fs.rmSync(LOCK, { recursive: true, force: true });
        }
      } catch {
        // released meanwhile
      }
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 200);
    }
  }
  try {
    return fn();
  } finally {
    fs.rmSync(LOCK, { recursive: true, force: true });
  }
}

// npm run prebuild, then npm pack --json of the checkout into `work`: its report.
function pack(work, env) {
  return withLock(() => {
    execFileSync('npm', ['run', 'prebuild'], { cwd: root, env, stdio: ['ignore', 'ignore', 'inherit'] });
    return JSON.parse(execFileSync('npm', ['pack', '--json', '--pack-destination', work],
      { cwd: root, env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] }))[0];
  });
}

// Every wait of these suites: 20 s unless told.
function until(check, options = {}) {
  return waits.until(check, { timeout: 20000, ...options });
}

// The processes whose parent is `pid`.
function childrenOf(pid) {
  return fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number).filter((candidate) => {
    try {
      const stat = fs.readFileSync(`/proc/${candidate}/stat`, 'utf8');
      return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid;
    } catch {
      return false;
    }
  });
}

// A folder on PATH whose compilers and build tools only note that they were called.
function noCompilerPath(work) {
  const dir = path.join(work, 'no-compiler');
  const marker = path.join(work, 'compiler-called');
  fs.mkdirSync(dir, { recursive: true });
  for (const tool of ['cmake', 'make', 'ninja', 'c++', 'g++', 'gcc', 'cc', 'clang', 'clang++']) {
    fs.writeFileSync(path.join(dir, tool), `#!/bin/sh\necho "${tool} $*" >> '${marker}'\nexit 1\n`, { mode: 0o755 });
  }
  return { dir, marker };
}

// Installs the tarball into a fresh application folder; returns the
// install's duration in ms, its output and its standard error.
function install(tarball, app, env, { cache }) {
  fs.mkdirSync(app, { recursive: true });
  fs.writeFileSync(path.join(app, 'package.json'), '{ "name": "camera-app", "private": true }\n');
  const began = Date.now();
  const run = spawnSync('npm', ['install', '--offline', '--cache', cache, '--no-audit', '--no-fund',
    '--foreground-scripts', tarball], { cwd: app, env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  if (run.status !== 0) {
    throw new Error(`npm install failed (${run.status ?? run.signal}): ${run.stdout}${run.stderr}`);
  }
  return { ms: Date.now() - began, output: run.stdout, errors: run.stderr };
}

// The bytes of every file under `dir`.
function folderBytes(dir) {
  let total = 0;
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const file = path.join(dir, entry.name);
    if (entry.isDirectory()) {
      total += folderBytes(file);
    } else if (entry.isFile()) {
      total += fs.statSync(file).size;
    }
  }
  return total;
}

// Every file under `dir`, relative to it.
function listFiles(dir, base = dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const file = path.join(dir, entry.name);
    return entry.isDirectory() ? listFiles(file, base) : [path.relative(base, file)];
  });
}

module.exports = { root, cleanEnv, pack, noCompilerPath, install, folderBytes, listFiles, until, running, stopped, childrenOf };
