'use strict';
// Runtime folders as a user meets them: a query (status, the viewer's look,
// getStatus) makes none; a folder that cannot be one is named as such at
// once; one simulated camera per folder, from the module too; and what a
// simulated camera without --app says about its status.
const { test, after } = require('node:test');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { assert, root, VIEWER, TIMEOUT, childEnv, track, killEverything, until } = require('./support');

after(killEverything);

const CLI = path.join(root, 'bin', 'kestro-camera.js');
const SIMULATOR = path.join(root, 'lib', 'simulator.js');

function scratch(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestro-runtime-test-'));
  fs.chmodSync(dir, 0o755);
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Node with this process's environment (in the address build its sanitizer
// options, not those of our instrumented programs); our programs with theirs.
function run(program, args, options = {}) {
  const env = program === process.execPath ? process.env : childEnv();
  return spawnSync(program, args, { cwd: root, encoding: 'utf8', timeout: TIMEOUT, env, ...options });
}

// A Node program using the simulator module, as an application's test does;
// its last line of output is JSON.
// `as` wraps the command (program, args) when it must run otherwise.
function node(source, { as = (program, args) => [program, args] } = {}) {
  const prelude = `const fs = require('node:fs');\nconst simulator = require(${JSON.stringify(SIMULATOR)});\n`;
  const result = run(...as(process.execPath, ['-e', prelude + source]), { env: process.env });
  assert.equal(result.status, 0, result.stderr);
  return JSON.parse(result.stdout.trim().split('\n').at(-1));
}

// kestro-camera simulate, resolving `running` once its first lines are out.
function simulate(args) {
  const child = track(spawn(process.execPath, [CLI, 'simulate', ...args],
    { cwd: root, env: childEnv(), stdio: ['ignore', 'pipe', 'pipe'] }), 'kestro-camera simulate');
  child.stdoutText = '';
  child.stderrText = '';
  child.stderr.on('data', (chunk) => { child.stderrText += chunk; });
  child.running = new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      child.stdoutText += `${line}\n`;
      if (line === 'Ctrl-C stops it.') {
        resolve();
      }
    });
    child.exited.then(({ code }) => reject(new Error(`simulate ended (${code}): ${child.stderrText}`)));
  });
  child.running.catch(() => {});
  return child;
}

test('queries make no runtime folder: status, view, the viewer, and getStatus after stop()', (t) => {
  const missing = path.join(scratch(t), 'not', 'there');
  for (const [program, args] of [[process.execPath, [CLI, 'status']], [process.execPath, [CLI, 'status', '--json']],
    [process.execPath, [CLI, 'view', '--frames', '1']], [VIEWER, ['--frames', '1']]]) {
    const env = { ...(program === VIEWER ? childEnv() : process.env), KESTRO_STANDIN_RUNTIME_DIR: missing };
    const result = run(program, args, { env });
    assert.equal(result.status, 2, `${args.join(' ')}: ${result.stderr}`);
    assert.ok(!fs.existsSync(path.dirname(missing)), `${args.join(' ')} made the runtime folder`);
    if (args[1] === 'status') {
      assert.ok(result.stderr.includes(`runtime folder ${missing} (KESTRO_STANDIN_RUNTIME_DIR), which does not exist`),
        result.stderr);
    }
  }

  // The module's camera is gone with its folder; asking for the status does not bring the folder back.
  const after = node(`(async () => {
    const camera = await simulator.startCamera();
    Object.assign(process.env, camera.env);
    const bridge = require(${JSON.stringify(root)});
    const before = (await bridge.getStatus()).installed;
    await camera.stop();
    const status = await bridge.getStatus();
    console.log(JSON.stringify({ before, after: status.installed, folder: fs.existsSync(camera.runtimeDir) }));
  })();`);
  assert.deepEqual(after, { before: true, after: false, folder: false });
});

test('a runtime folder that cannot be one is named as such at once, and nothing is made', (t) => {
  const dir = scratch(t);
  const file = path.join(dir, 'file');
  fs.writeFileSync(file, '');
  fs.symlinkSync(dir, path.join(dir, 'link'));
  const locked = path.join(dir, 'locked');
  fs.mkdirSync(locked, { mode: 0o500 });
  // Root may write anywhere: the unwritable cases run as root without the
  // capabilities that override permissions then (not as another user, who
  // may not read the checkout: a clone in root's home or a private folder).
  const bound = (program, args) => (process.geteuid() === 0
    ? ['setpriv', ['--bounding-set', '-dac_override,-dac_read_search', '--', program, ...args]] : [program, args]);
  const advice = ': name a folder of your own, or leave it out for a fresh one in the temporary directory';
  const cases = [
    [file, `the runtime folder "${file}" is a file${advice}`],
    [path.join(file, 'below', 'it'), `the runtime folder "${file}/below/it" cannot be made: "${file}" is a file${advice}`],
    [path.join(dir, 'link'), `the runtime folder "${dir}/link" is a link, which the camera refuses: ` +
      'name the folder it points to'],
    // Where folders cannot be made, a recursive make would spin forever and ignore SIGTERM.
    ['/proc/kestro-camera', `the runtime folder "/proc/kestro-camera" cannot be made: "/proc" takes no new folders${advice}`],
    [locked, `the runtime folder "${locked}" is not writable${advice}`, bound],
    [path.join(locked, 'runtime'), `the runtime folder "${locked}/runtime" cannot be made: "${locked}" is not writable` +
      advice, bound],
  ];
  for (const [runtime, message, as = (program, args) => [program, args]] of cases) {
    const cli = run(...as(process.execPath, [CLI, 'simulate', '--runtime', runtime]), { env: process.env });
    assert.equal(cli.status, 1, `${runtime}: ${cli.stderr}`);
    assert.equal(cli.stderr, `kestro-camera: ${message}\n`);
    const module = node(`simulator.startCamera({ runtimeDir: ${JSON.stringify(runtime)} })
      .then(() => console.log('{}'), (error) => console.log(JSON.stringify({ message: error.message })));`, { as });
    assert.deepEqual(module, { message }, runtime);
  }
  assert.deepEqual(fs.readdirSync(dir).sort(), ['file', 'link', 'locked']);
  assert.deepEqual(fs.readdirSync(locked), []);
});

test('startCamera checks its options', () => {
  const cases = [
    [{ activate: 'yes' }, 'startCamera: activate must be true or false, not "yes"'],
    ['fast', 'startCamera: the options must be an object ({ runtimeDir, appPath, activate }), not "fast"'],
    [null, 'startCamera: the options must be an object ({ runtimeDir, appPath, activate }), not null'],
    [{ fps: 60 }, 'startCamera: unknown option "fps"; the options are runtimeDir, appPath and activate'],
    [{ runtimeDir: 42 }, 'startCamera: runtimeDir must be a folder\'s path (a non-empty string), not 42'],
    [{ runtimeDir: '' }, 'startCamera: runtimeDir must be a folder\'s path (a non-empty string), not ""'],
    [{ appPath: ['/Applications/A.app'] }, 'startCamera: appPath must be a path under /Applications/ (a string), ' +
      'not an object'],
  ];
  const seen = node(`Promise.all(${JSON.stringify(cases.map(([options]) => options))}.map((options) =>
    simulator.startCamera(options).then(() => 'started', (error) => [error.name, error.message])))
    .then((results) => console.log(JSON.stringify(results)));`);
  assert.deepEqual(seen, cases.map(([, message]) => ['TypeError', message]));
});

test('one simulated camera per runtime folder, from the module too: a second is refused and the first runs on',
  { timeout: 4 * TIMEOUT }, async (t) => {
    const runtime = path.join(scratch(t), 'runtime');
    const first = simulate(['--runtime', runtime]);
    await first.running;
    const [endpoint] = fs.readdirSync(path.join(runtime, 'endpoints'));
    const named = new RegExp(`^the runtime folder ${runtime} has a simulated camera already: process ` +
      `${Number.parseInt(endpoint, 10)} \\(.*KestroLiveCameraExtension\\), started by process ${first.pid} `);

    // The module, on its own, through the bridge and two at once.
    const refused = node(`(async () => {
      const seen = [];
      for (const activate of [false, true]) {
        await simulator.startCamera({ runtimeDir: ${JSON.stringify(runtime)}, activate })
          .then(async (camera) => { seen.push('started'); await camera.stop(); }, (error) => seen.push(error.message));
      }
      console.log(JSON.stringify(seen));
    })();`);
    assert.equal(refused.length, 2);
    for (const message of refused) {
      assert.match(message, named);
    }
    assert.equal(first.exitCode, null, 'the first camera ended');
    assert.deepEqual(fs.readdirSync(path.join(runtime, 'endpoints')), [endpoint]);
    first.kill('SIGINT');
    assert.equal((await first.exited).code, 0, first.stderrText);
    assert.ok(!fs.existsSync(runtime));

    // Started together from the module: one runs, the other is refused and leaves the first's folder alone.
    const together = node(`(async () => {
      const results = await Promise.allSettled([0, 1].map(() => simulator.startCamera({ runtimeDir: ${JSON.stringify(runtime)} })));
      const started = results.filter((result) => result.status === 'fulfilled').map((result) => result.value);
      const messages = results.filter((result) => result.status === 'rejected').map((result) => result.reason.message);
      const listed = fs.readdirSync(started[0].runtimeDir + '/endpoints');
      const pid = started[0].pid;
      await Promise.all(started.map((camera) => camera.stop()));
      console.log(JSON.stringify({ started: started.length, messages, listed, pid, folder: fs.existsSync(${JSON.stringify(runtime)}) }));
    })();`);
    assert.equal(together.started, 1, JSON.stringify(together));
    assert.deepEqual(together.listed, [`${together.pid}.sock`]);
    assert.match(together.messages[0], /has a simulated camera already: process \d+/);
    assert.equal(together.folder, false);
  });

test('simulate without --app says at start why its status reason names a missing extension', async () => {
  for (const [args, explained] of [[[], true], [['--app', '/Applications/Kestro Live.app'], false]]) {
    const sim = simulate(args);
    await sim.running;
    const runtime = /KESTRO_STANDIN_RUNTIME_DIR='([^']+)'/.exec(sim.stdoutText)[1];
    const status = run(process.execPath, [CLI, 'status', '--json'], { env: { ...process.env,
      KESTRO_STANDIN_RUNTIME_DIR: runtime, KESTRO_STANDIN_MAIN_BUNDLE: '/Applications/Kestro Live.app' } });
    const { reason } = JSON.parse(status.stdout);
    const said = sim.stdoutText.replace(/\n/g, ' ');
    if (explained) {
      assert.equal(reason, 'Kestro Camera Extension is missing from this app bundle.');
      assert.ok(said.includes(`status reason reads "${reason}"`), sim.stdoutText);
      assert.match(said, /With --app PATH the application carries the extension/);
    } else {
      assert.equal(reason ?? null, null);
      assert.doesNotMatch(said, /carries no camera extension/);
    }
    sim.kill('SIGTERM');
    assert.equal((await sim.exited).code, 0, sim.stderrText);
    await until(() => !fs.existsSync(runtime), { what: 'the runtime folder to go' });
  }
});
