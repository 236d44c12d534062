'use strict';
// Each tool speaks as itself, as a user runs it: kestro-camera view's
// errors name that command, demo.sh refuses a negative --seconds in its own
// words, and test.sh --help prints its usage instead of running everything.
const { test, after } = require('node:test');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { assert, root, TIMEOUT, killEverything } = require('./support');

after(killEverything);

function run(program, args, options = {}) {
  return spawnSync(program, args, { cwd: root, encoding: 'utf8', timeout: TIMEOUT, ...options });
}

test('kestro-camera view: its errors are prefixed with the command the user ran', (t) => {
  const empty = fs.mkdtempSync(path.join(os.tmpdir(), 'kestro-view-test-'));
  t.after(() => fs.rmSync(empty, { recursive: true, force: true }));
  const cli = path.join(root, 'bin', 'kestro-camera.js');
  const cases = [
    [['--frames', '1'], 2, /^kestro-camera view: camera "Kestro Camera" not found; looked in the runtime folder /],
    [['--frobnicate'], 64, /^kestro-camera view: /],
    [['--frames'], 64, /^kestro-camera view: /],
  ];
  for (const [args, code, message] of cases) {
    const view = run(process.execPath, [cli, 'view', ...args],
      { env: { ...process.env, KESTRO_STANDIN_RUNTIME_DIR: empty } });
    assert.equal(view.status, code, `${args.join(' ')}: ${view.stderr}`);
    assert.match(view.stderr, message, args.join(' '));
    assert.doesNotMatch(view.stderr, /kestro-viewer:/, args.join(' '));
  }
});

test('demo.sh --seconds -5 says what is wrong with the number, before it builds', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestro-demo-seconds-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const neverBuilt = path.join(dir, 'build');
  for (const args of [['--seconds', '-5'], ['--seconds', '-0.5'], ['--seconds=-5']]) {
    const demo = run(path.join(root, 'scripts', 'demo.sh'), args,
      { cwd: dir, env: { ...process.env, KESTRO_BUILD_DIR: neverBuilt } });
    assert.equal(demo.status, 64, `${args.join(' ')}: ${demo.stderr}`);
    const value = args.at(-1).replace('--seconds=', '');
    assert.match(demo.stderr, new RegExp(`^demo: --seconds: "${value}" is not a number of seconds above 0 and up to ` +
      '3600\\n', 'm'), args.join(' '));
    assert.doesNotMatch(demo.stderr, /ambiguous/);
    assert.ok(!fs.existsSync(neverBuilt), `${args.join(' ')}: the build began`);
  }
});

test('test.sh --help prints its usage and runs nothing; an unknown option is refused', () => {
  for (const flag of ['--help', '-h']) {
    const help = run(path.join(root, 'scripts', 'test.sh'), [flag]);
    assert.equal(help.status, 0, help.stderr);
    assert.match(help.stdout, /^Usage: \S*scripts\/test\.sh \[--help\]\nBuilds everything and runs every suite/);
    assert.match(help.stdout, /KESTRO_SANITIZE=address\|thread/);
    assert.doesNotMatch(help.stdout + help.stderr, /Summary:|Configuring|Build files/);
  }
  const wrong = run(path.join(root, 'scripts', 'test.sh'), ['--fast']);
  assert.equal(wrong.status, 64);
  assert.match(wrong.stderr, /^test\.sh: unknown option '--fast'\nUsage: /);
});
