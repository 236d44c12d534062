'use strict';
// The tools as a user meets them: the viewer's and kestro-camera's answers
// when something is wrong, the demo's refusals before it builds and what it
// leaves behind, and install-deps' report.
const { test, after } = require('node:test');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {
  assert, root, buildDir, childEnv, startCamera, killEverything, useRuntime, until, VIEWER, EXTENSION, TIMEOUT,
} = require('./support');
const { checkEngines, npmSemver, plainSatisfies } = require(path.join(root, 'scripts', 'nodeEngines.js'));

after(killEverything);

function scratch(t, prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `kestro-tools-${prefix}-`));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

function run(program, args, options = {}) {
  return spawnSync(program, args, { cwd: root, encoding: 'utf8', timeout: TIMEOUT, ...options });
}

// Node with this process's environment (in the address build its sanitizer
// options, not those of our instrumented programs), in `runtime`.
const kestroCamera = (args, runtime = process.env.KESTRO_STANDIN_RUNTIME_DIR) =>
  run(process.execPath, [path.join(root, 'bin', 'kestro-camera.js'), ...args],
    { env: { ...process.env, KESTRO_STANDIN_RUNTIME_DIR: runtime } });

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
    const status = kestroCamera(args, runtime);
    assert.equal(status.status, 2, `${args.join(' ')}: ${status.stderr}`);
    assert.ok(status.stderr.includes(`runtime folder ${runtime} `), status.stderr);
    assert.match(status.stderr, hint);
    // What was found is still printed.
    assert.match(status.stdout, args.includes('--json') ? /"installed":false/ : /^installed +false$/m);
  }
  assert.match(kestroCamera(['status', '--help']).stdout, /2 camera not found/);
});

// Status asks the stand-in which folder it uses: it names the viewer's folder
// however the environment chooses it.
test('camera not found: status names the runtime folder the stand-in chose, as the viewer does', (t) => {
  const xdg = scratch(t, 'xdg');
  // `base` with the choice made by `chosen` alone.
  const choosing = (base, chosen) => {
    const env = { ...base, XDG_RUNTIME_DIR: xdg, ...chosen };
    if (!('KESTRO_STANDIN_RUNTIME_DIR' in chosen)) {
      delete env.KESTRO_STANDIN_RUNTIME_DIR;
    }
    return env;
  };
  for (const [what, chosen, folder] of [
    ['the variable', { KESTRO_STANDIN_RUNTIME_DIR: `${xdg}/own` }, `${xdg}/own`],
    ['XDG_RUNTIME_DIR, the variable empty', { KESTRO_STANDIN_RUNTIME_DIR: '' }, `${xdg}/kestro-standin`],
    ['XDG_RUNTIME_DIR, the variable unset', {}, `${xdg}/kestro-standin`],
  ]) {
    const viewer = run(VIEWER, ['--frames', '1'], { env: choosing(childEnv(), chosen) });
    const status = run(process.execPath, [path.join(root, 'bin', 'kestro-camera.js'), 'status'],
      { env: choosing(process.env, chosen) });
    for (const [who, result] of [['viewer', viewer], ['status', status]]) {
      assert.equal(result.status, 2, `${what}, ${who}: ${result.stderr}`);
      assert.ok(result.stderr.includes(`runtime folder ${folder} (KESTRO_STANDIN_RUNTIME_DIR)`),
        `${what}, ${who}: ${result.stderr}`);
    }
  }
  assert.deepEqual(fs.readdirSync(xdg), [], 'a query made a runtime folder');
});

test('camera not found, and the stand-in cannot be asked for its folder: status says so, and why', (t) => {
  // A build folder with the addon and without the program that names the folder.
  const partial = scratch(t, 'partial-build');
  fs.mkdirSync(path.join(partial, 'bridge'));
  fs.symlinkSync(path.join(buildDir, 'bridge', 'KestroCameraBridge.node'),
    path.join(partial, 'bridge', 'KestroCameraBridge.node'));
  const runtime = path.join(scratch(t, 'empty'), 'runtime');
  const status = run(process.execPath, [path.join(root, 'bin', 'kestro-camera.js'), 'status'],
    { env: { ...process.env, KESTRO_BUILD_DIR: partial, KESTRO_STANDIN_RUNTIME_DIR: runtime } });
  assert.equal(status.status, 2, status.stderr);
  assert.equal(status.stderr.trim().split('\n').length, 1, status.stderr);
  assert.ok(status.stderr.includes('the runtime folder (KESTRO_STANDIN_RUNTIME_DIR) cannot be named: ' +
    'kestro-standin-runtime-folder is not built: to start a simulated camera'), status.stderr);
});

test('with a camera: status exits 0; an unwritable snapshot is an error naming the path given', async (t) => {
  useRuntime();
  await startCamera();
  const status = kestroCamera(['status', '--json']);
  assert.equal(status.status, 0, status.stderr);
  assert.equal(JSON.parse(status.stdout).installed, true);

  const snapshot = path.join(scratch(t, 'snap'), 'no-such-folder', 'black.png');
  const viewer = run(VIEWER, ['--frames', '3', '--snapshot-black', snapshot], { env: childEnv() });
  assert.equal(viewer.status, 1, viewer.stderr);
  assert.ok(viewer.stderr.includes(`cannot write the snapshot ${snapshot}: No such file or directory`),
    viewer.stderr);
  assert.doesNotMatch(viewer.stderr, /partial/);
});

test('demo.sh refuses a bad option before it builds anything', (t) => {
  const dir = scratch(t, 'demo-options');
  const file = path.join(dir, 'taken');
  fs.writeFileSync(file, '');
  const neverBuilt = path.join(dir, 'build');
  const cases = [
    [['--seconds', '0.02'], /^demo: --seconds: 0\.02 is shorter than one frame period \(1\/30 s, 33\.3 ms\)/m],
    [['--seconds', '0'], /^demo: --seconds: "0" is not a number of seconds/m],
    [['--colour'], /^demo: Unknown option '--colour'/m],
    [['--out', ''], /^demo: --out needs a folder$/m],
    // Relative to the folder it was run from, not to the checkout.
    [['--out', path.basename(file)], /^demo: --out: "taken" is a file, not a folder$/m],
  ];
  for (const [args, reason] of cases) {
    const demo = run(path.join(root, 'scripts', 'demo.sh'), args,
      { cwd: dir, env: { ...process.env, KESTRO_BUILD_DIR: neverBuilt } });
    assert.equal(demo.status, 64, `${args.join(' ')}: ${demo.stderr}`);
    assert.match(demo.stderr, reason, args.join(' '));
    assert.match(demo.stderr, /^Usage: /m, args.join(' '));
    assert.doesNotMatch(demo.stdout, /Building/, args.join(' '));
    assert.ok(!fs.existsSync(neverBuilt), `${args.join(' ')}: the build began`);
  }
  const shortest = run(process.execPath, ['tools/demoOptions.js', '--seconds', String(1 / 30)]);
  assert.equal(shortest.status, 0, `one frame period is enough: ${shortest.stderr}`);
});

test('demo: a narrow terminal cuts the running counts off the live line, not the rates, drops or latency', () => {
  const { fit, pushLine } = require(path.join(root, 'tools', 'demoLines.js'));
  const line = pushLine({
    seconds: 10.1, pushFps: 30.1, status: { framesReceived: 273, framesDropped: 2, queueCount: 0, queueCapacity: 1 },
    tick: { window: { fps: 29.9, latencyMs: { p50: 2.3 } }, total: { producer: 271, black: 31 } },
  });
  const cut = fit(line, 72);
  assert.equal(cut.length, 71);
  assert.match(cut, /^ {3}10\.1 s {2}pushing 30\.1 fps {2}viewer 29\.9 fps {2}latency 2\.3 ms {2}dropped 2\b/);
  assert.match(line, /received 273 {2}queue 0\/1 {2}seen 271 producer, 31 black$/);
  assert.match(pushLine({ seconds: 0.3, pushFps: 33.7, status: { framesReceived: 9, framesDropped: 0, queueCount: 0,
    queueCapacity: 1 } }), /pushing 33\.7 fps {2}viewer waiting {2}dropped 0 {2}\|/);
});

// The processes that mention `dir` in their command line or environment.
function processesUsing(dir) {
  return fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name) && Number(name) !== process.pid)
    .filter((pid) => {
      try {
        return [`/proc/${pid}/cmdline`, `/proc/${pid}/environ`]
          .some((file) => fs.readFileSync(file, 'latin1').includes(dir));
      } catch {
        return false;
      }
    });
}

// The demo on the built tree (no build) with a temporary folder of its own,
// so that everything it makes there can be seen.
function startDemo(tmp, args) {
  const child = spawn(process.execPath, ['tools/demo.js', ...args], {
    cwd: root,
    env: { ...process.env, TMPDIR: tmp, KESTRO_BUILD_DIR: buildDir },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.output = '';
  child.stdout.on('data', (chunk) => { child.output += chunk; });
  child.stderr.on('data', (chunk) => { child.output += chunk; });
  child.done = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
  return child;
}

const demoRun = { skip: process.env.LD_PRELOAD ? 'the demo runs in the plain build' : false, timeout: 6 * TIMEOUT };

test('demo: only the snapshots outlive it, in their own folder or in --out', demoRun, async (t) => {
  assert.ok(fs.existsSync(EXTENSION) && fs.existsSync(VIEWER), 'the demo runs on the built tree');
  const tmp = scratch(t, 'demo-tmp');
  const kept = startDemo(tmp, ['--seconds', '0.5']);
  assert.equal(await kept.done, 0, kept.output);
  const folders = fs.readdirSync(tmp);
  assert.equal(folders.length, 1, `one folder for the snapshots: ${folders}`);
  assert.deepEqual(fs.readdirSync(path.join(tmp, folders[0])).sort(), ['black.png', 'producer.png']);
  fs.rmSync(path.join(tmp, folders[0]), { recursive: true });

  const out = path.join(scratch(t, 'demo-out'), 'snapshots');
  const elsewhere = startDemo(tmp, ['--seconds', '0.5', '--out', out]);
  assert.equal(await elsewhere.done, 0, elsewhere.output);
  assert.deepEqual(fs.readdirSync(tmp), [], 'the temporary folder keeps nothing');
  assert.deepEqual(fs.readdirSync(out).sort(), ['black.png', 'producer.png']);
  assert.deepEqual(processesUsing(tmp), []);
});

test('demo: ended by a signal while it pushes, it ends what it started and leaves nothing', demoRun,
  async (t) => {
    for (const signal of ['SIGTERM', 'SIGHUP']) {
      const tmp = scratch(t, `demo-${signal}`);
      const demo = startDemo(tmp, ['--seconds', '30']);
      await until(() => demo.output.includes('3. prepare') || demo.exitCode !== null,
        { what: `the demo to push frames: ${demo.output}` });
      demo.kill(signal);
      assert.equal(await demo.done, 128 + os.constants.signals[signal], demo.output);
      assert.match(demo.output, new RegExp(`${signal}: stopping and cleaning up`));
      assert.deepEqual(fs.readdirSync(tmp), [], `${signal}: the temporary folder keeps nothing`);
      assert.deepEqual(processesUsing(tmp), [], `${signal}: processes left`);
    }
  });

test('a failed end-to-end test ends its camera, viewer and producer and removes its folder', () => {
  // A test run of its own, not one that reports to this one.
  const env = { ...process.env };
  delete env.NODE_TEST_CONTEXT;
  const fixture = run(process.execPath,
    ['--test', '--test-reporter=tap', path.join('tests', 'e2e', 'fixtures', 'failsMidway.js')],
    { env, timeout: 4 * TIMEOUT });
  const output = `${fixture.error ?? ''}${fixture.stdout}${fixture.stderr}`;
  assert.match(fixture.stdout, /^not ok 1 - fails while everything it started runs$/m, output);
  assert.match(fixture.stdout, /^ok 2 - the next test starts clean$/m, output);
});

test('test.sh: a failed step ends the run, and the summary names every suite that did not run', (t) => {
  // A cmake and a ctest of the test's own stand in for the build and the C++ suite.
  const bin = scratch(t, 'test-sh');
  const stub = (name, text) => fs.writeFileSync(path.join(bin, name), `#!/bin/sh\n${text}\n`, { mode: 0o755 });
  stub('ctest', "echo '50% tests passed, 1 tests failed out of 2'; exit 8");
  const rest = 'JavaScript; end to end; end to end, empty answers as errors; package';
  const cases = [
    ['exit 0', `Summary: C++ 1 passed, 1 failed: FAILED in C++; did not run: ${rest}`],
    ['case "$1" in --build) exit 2 ;; esac', `Summary: FAILED in the build; did not run: C++; ${rest}`],
  ];
  for (const [cmake, summary] of cases) {
    stub('cmake', cmake);
    const env = { ...process.env, PATH: `${bin}:${process.env.PATH}`, KESTRO_BUILD_DIR: path.join(bin, 'build'),
      KESTRO_SANITIZE: '' };
    const ran = run('scripts/test.sh', [], { env });
    assert.notEqual(ran.status, 0, ran.stdout);
    assert.equal(ran.stdout.trim().split('\n').at(-1), summary, ran.stdout + ran.stderr);
  }
});

test('load.sh: the command\'s status, and its usage refused in one line', () => {
  assert.equal(run('scripts/load.sh', ['-x', '1', '--', 'sh', '-c', 'exit 3']).status, 3);
  for (const args of [['--'], ['-x', '0', '--', 'true'], ['-x', 'two', '--', 'true'], ['--fast', '--', 'true']]) {
    const refused = run('scripts/load.sh', args);
    assert.equal(refused.status, 64, `${args.join(' ')}: ${refused.stderr}`);
    assert.match(refused.stderr, /^load\.sh: .*\n$/, args.join(' '));
  }
});

test('load.sh: busy loops at FACTOR a core beside the command; whatever ends it, nothing it started outlives it',
  { timeout: 4 * TIMEOUT }, async () => {
    const cores = os.availableParallelism();
    for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP', 'SIGKILL']) {
      // Its processes carry the mark in their environment.
      const mark = `kestro-load-test-${process.pid}-${signal}`;
      const load = spawn(path.join(root, 'scripts', 'load.sh'), ['-x', '1', '--', 'sleep', '600'],
        { env: { ...process.env, KESTRO_LOAD_MARK: mark }, stdio: 'ignore' });
      const exited = new Promise((resolve) => load.on('exit', (code, sig) => resolve(code ?? sig)));
      try {
        // The busy loops, the stream of short processes and the command.
        await until(() => processesUsing(mark).length >= cores + 2, { what: `${signal}: the load to start` });
        load.kill(signal);
        const ended = await exited;
        assert.equal(ended, signal === 'SIGKILL' ? 'SIGKILL' : 128 + os.constants.signals[signal], signal);
        await until(() => processesUsing(mark).length === 0, { what: `${signal}: everything it started to end` })
          .catch((error) => assert.fail(`${error.message}; left: ${processesUsing(mark).map((pid) => {
            try {
              return fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1').replaceAll('\0', ' ');
            } catch {
              return pid;
            }
          }).join('; ')}`));
      } finally {
        load.kill('SIGKILL');
        for (const pid of processesUsing(mark)) {
          process.kill(Number(pid), 'SIGKILL');
        }
      }
    }
  });

test('node engines: the plain comparison agrees with npm\'s semver on the package\'s range', () => {
  const range = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8')).engines.node;
  const semver = npmSemver();
  const cases = [
    ['16.20.2', false], ['18.16.9', false], ['18.17.0', true], ['18.20.4', true], ['19.0.0', false],
    ['19.9.0', false], ['20.2.9', false], ['20.3.0', true], ['22.11.0', true], ['v20.20.2', true],
  ];
  for (const [version, admitted] of cases) {
    assert.equal(plainSatisfies(version, range), admitted, `plain: ${version} in ${range}`);
    assert.deepEqual(checkEngines(version, range, null), { ok: admitted, how: 'a plain comparison' });
    if (semver) {
      assert.equal(semver.satisfies(version, range), admitted, `semver: ${version} in ${range}`);
    }
  }
  // What the plain comparison would get wrong, it leaves undecided.
  for (const other of ['^18.17.0', '~20.3', '18.x', '>19', '<=20', '>=20.3.0-rc.1', '1.0.0 - 2.0.0', '']) {
    assert.equal(plainSatisfies('20.3.0', other), null, `"${other}"`);
  }
});

test('install-deps.sh --check says what it found and what is missing, and installs nothing', (t) => {
  const here = run('scripts/install-deps.sh', ['--check']);
  assert.equal(here.status, 0, here.stdout + here.stderr);
  assert.match(here.stdout, /^ {2}cmake +\S+$/m);
  assert.match(here.stdout, /^ {2}node +v\d+\.\d+\.\d+ \(/m);
  assert.match(here.stdout, /^node v\S+ \(.*\) satisfies the package's engines "[^"]+" \(checked with /m);

  // A machine whose package database knows none of them.
  const bin = scratch(t, 'bin');
  fs.writeFileSync(path.join(bin, 'dpkg-query'), '#!/bin/sh\nexit 1\n', { mode: 0o755 });
  fs.writeFileSync(path.join(bin, 'apt-get'), `#!/bin/sh\ntouch ${bin}/apt-get-ran\n`, { mode: 0o755 });
  const env = { ...process.env, PATH: `${bin}:${process.env.PATH}` };
  const bare = run('scripts/install-deps.sh', ['--check'], { env });
  assert.equal(bare.status, 1, bare.stdout + bare.stderr);
  assert.match(bare.stdout, /^Missing: cmake g\+\+ .*ffmpeg$/m);
  assert.ok(!fs.existsSync(path.join(bin, 'apt-get-ran')), '--check ran apt-get');
});

test('electron example: only a whole frame from the page reaches pushFrame, as an ArrayBuffer', () => {
  const { FRAME_BYTES, frameOf } = require(path.join(root, 'examples', 'electron', 'frames.js'));
  const whole = new ArrayBuffer(FRAME_BYTES);
  const covering = new Uint8Array(whole);
  assert.equal(frameOf({ type: 'frame', data: whole }), whole);
  assert.equal(frameOf({ type: 'frame', data: covering }), whole, 'a view of the whole buffer is its buffer');

  // A view into a larger buffer: its own bytes, copied out, and nothing around them.
  const larger = new Uint8Array(FRAME_BYTES + 8);
  larger.fill(7, 4, 4 + FRAME_BYTES);
  const copied = frameOf({ type: 'frame', data: larger.subarray(4, 4 + FRAME_BYTES) });
  assert.ok(copied instanceof ArrayBuffer && copied !== larger.buffer);
  assert.equal(copied.byteLength, FRAME_BYTES);
  assert.ok(new Uint8Array(copied).every((byte) => byte === 7));

  // Not a frame, the wrong size, or the data-less message that a transferred buffer becomes.
  const refused = [null, 'frame', { type: 'frame' }, { type: 'frame', data: undefined },
    { type: 'status', data: whole }, { type: 'frame', data: new ArrayBuffer(FRAME_BYTES - 1) },
    { type: 'frame', data: {} }, { type: 'frame', data: new Uint16Array(FRAME_BYTES / 2 + 1) }];
  for (const [i, message] of refused.entries()) {
    assert.equal(frameOf(message), null, `case ${i}`);
  }
});
