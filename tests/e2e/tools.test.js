'use strict';
// The tools as a user meets them: the viewer's and kestro-camera's answers
// when something is wrong.
const { test, after } = require('node:test');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {
  assert, root, childEnv, startCamera, killEverything, useRuntime, VIEWER, TIMEOUT,
} = require('./support');

after(killEverything);

function scratch(t, prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `kestro-tools-${prefix}-`));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

function run(program, args, options = {}) {
  return spawnSync(program, args, { cwd: root, encoding: 'utf8', timeout: TIMEOUT, ...options });
}

const kestroCamera = (args, env) => run(process.execPath, [path.join(root, 'bin', 'kestro-camera.js'), ...args], { env });

test('viewer: -h is --help', () => {
  const long = run(VIEWER, ['--help']);
  const short = run(VIEWER, ['-h']);
  assert.equal(short.status, 0, short.stderr);
  assert.equal(short.stdout, long.stdout);
  assert.match(short.stdout, /^Usage: kestro-viewer/);
});

test('camera not found: viewer and status exit 2, naming the runtime folder and how to start a camera', (t) => {
  const runtime = path.join(scratch(t, 'empty'), 'runtime');
  const env = { ...childEnv(), KESTRO_STANDIN_RUNTIME_DIR: runtime };
  const hint = /"kestro-camera simulate"/;
  const viewer = run(VIEWER, ['--frames', '1'], { env });
  assert.equal(viewer.status, 2, viewer.stderr);
  assert.equal(viewer.stderr.trim().split('\n').length, 1, viewer.stderr);
  assert.ok(viewer.stderr.includes(`runtime folder ${runtime} `), viewer.stderr);
  assert.match(viewer.stderr, hint);

  for (const args of [['status'], ['status', '--json']]) {
    const status = kestroCamera(args, env);
    assert.equal(status.status, 2, `${args.join(' ')}: ${status.stderr}`);
    assert.ok(status.stderr.includes(`runtime folder ${runtime} `), status.stderr);
    assert.match(status.stderr, hint);
    // What was found is still printed.
    assert.match(status.stdout, args.includes('--json') ? /"installed":false/ : /^installed +false$/m);
  }
  assert.match(kestroCamera(['status', '--help']).stdout, /2 camera not found/);
});

test('with a camera: status exits 0; an unwritable snapshot is an error naming the path given', async (t) => {
  useRuntime();
  await startCamera();
  const status = kestroCamera(['status', '--json'], childEnv());
  assert.equal(status.status, 0, status.stderr);
  assert.equal(JSON.parse(status.stdout).installed, true);

  const snapshot = path.join(scratch(t, 'snap'), 'no-such-folder', 'black.png');
  const viewer = run(VIEWER, ['--frames', '3', '--snapshot-black', snapshot], { env: childEnv() });
  assert.equal(viewer.status, 1, viewer.stderr);
  assert.ok(viewer.stderr.includes(`cannot write the snapshot ${snapshot}: No such file or directory`),
    viewer.stderr);
  assert.doesNotMatch(viewer.stderr, /partial/);
});
