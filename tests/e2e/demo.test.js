'use strict';
// scripts/demo.sh as a user runs it: its usage and refusals, and on an
// 80-column terminal a progress line that never wraps.
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');

const root = path.resolve(__dirname, '..', '..');
const STAMP = path.join(path.resolve(root, process.env.KESTRO_BUILD_DIR || 'build'), 'demo-build.stamp');

// The demo runs on the tree this suite was built into: other test files load
// its addon meanwhile, and a build under them would relink it as they load.
// A cmake of the test's own stands in for the demo's build and prints build
// progress, one line of it wider than any terminal. Each run gets a temporary
// folder of its own, so that nothing the demo leaves there outlives the test.
function demoFolder(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestro-demo-test-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const bin = path.join(dir, 'bin');
  fs.mkdirSync(bin);
  const long = `[ 50%] Building CXX object ${'platform/CMakeFiles/KestroPlatform.dir/'.repeat(4)}Object.cpp.o`;
  fs.writeFileSync(path.join(bin, 'cmake'),
    `#!/bin/sh\necho "$*" >> '${path.join(dir, 'cmake-called')}'\n` +
    'case "$1" in\n' +
    `  --build) printf '%s\\n' '[ 10%] Built target KestroPlatform' '${long}' '[100%] Built target KestroCameraBridge' ;;\n` +
    "  *) echo '-- Build files have been written' ;;\n" +
    'esac\n', { mode: 0o755 });
  const env = { ...process.env, PATH: `${bin}:${process.env.PATH}`, TMPDIR: dir };
  return { dir, env };
}

test('demo.sh: help as -h or --help naming the command as run, and one-line refusals', (t) => {
  const { dir, env } = demoFolder(t);
  const file = path.join(dir, 'taken');
  fs.writeFileSync(file, '');
  const cases = [
    [['-h'], 0, /^Usage: scripts\/demo\.sh \[--seconds N\] \[--out DIR\]$/m],
    [['--help'], 0, /^Usage: scripts\/demo\.sh /m],
    [['--out', file], 64, /^demo: --out: ".*taken" is a file, not a folder$/m],
    [['--seconds', 'soon'], 64, /^demo: --seconds: "soon" is not a number/m],
  ];
  for (const [args, code, text] of cases) {
    const run = spawnSync('scripts/demo.sh', args, { cwd: root, env, encoding: 'utf8', timeout: 300000 });
    assert.equal(run.status, code, `${args.join(' ')}: ${run.stderr}`);
    assert.match(code === 0 ? run.stdout : run.stderr, text, args.join(' '));
    if (code !== 0) {
      assert.doesNotMatch(run.stderr, /\n\s+at /, `${args.join(' ')}: a stack trace`);
    }
  }
});

test('demo.sh on an 80-column terminal: the rewriting lines fit and the road works', (t) => {
  if (process.env.LD_PRELOAD) {
    t.skip('the demo runs in the plain build');
    return;
  }
  const { dir, env } = demoFolder(t);
  // The build is asked for only when the demo does not know it is up to date.
  fs.rmSync(STAMP, { force: true });
  const out = path.join(dir, 'snapshots');
  const command = `stty cols 80 rows 24; exec scripts/demo.sh --seconds 2 --out '${out}'`;
  const run = spawnSync('script', ['-qec', command, '/dev/null'], { cwd: root, env, encoding: 'utf8', timeout: 300000 });
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.match(run.stdout, /The road works\./);
  // A version of a line that a carriage return then rewrites leaves stale
  // lines behind if it wrapped; the version that stays may wrap.
  const rewriting = run.stdout.replace(/\x1b\[K/g, '').replace(/\r\n/g, '\n').split('\n')
    .map((line) => line.split('\r').filter((text) => text !== '')).filter((versions) => versions.length > 1);
  assert.ok(rewriting.length > 0, 'no line rewrote itself');
  assert.ok(rewriting.some((versions) => versions.some((text) => text.includes('Building CXX object'))),
    'the build progress was not shown');
  const wide = rewriting.flatMap((versions) => versions.slice(0, -1)).filter((text) => text.length > 80);
  assert.deepEqual(wide, [], 'rewriting lines wider than the terminal');
  assert.ok(fs.existsSync(path.join(out, 'producer.png')) && fs.existsSync(path.join(out, 'black.png')));
});

test('demo.sh: a later run with nothing changed asks for no build and starts at once', (t) => {
  if (process.env.LD_PRELOAD) {
    t.skip('the demo runs in the plain build');
    return;
  }
  const { dir, env } = demoFolder(t);
  const called = path.join(dir, 'cmake-called');
  const runs = [0, 1].map(() => {
    const before = fs.existsSync(called) ? fs.readFileSync(called, 'utf8') : '';
    const run = spawnSync('scripts/demo.sh', ['--seconds', '0.1', '--out', path.join(dir, 'snapshots')],
      { cwd: root, env, encoding: 'utf8', timeout: 300000 });
    assert.equal(run.status, 0, run.stdout + run.stderr);
    return { stdout: run.stdout, cmake: (fs.existsSync(called) ? fs.readFileSync(called, 'utf8') : '').slice(before.length) };
  });
  assert.equal(runs[1].cmake, '', 'the second run asked for a build');
  assert.match(runs[1].stdout, /^The build in \S+ is up to date\n/);
  assert.match(runs[1].stdout, /The road works\./);
});
