'use strict';
// The package as an application gets it: the Linux prebuilt binaries made
// (npm run prebuild), packed, installed from the tarball into a fresh folder
// offline with an empty npm cache and no compiler, then moved, and used from
// CommonJS, from an ES module, through the kestro-camera command and the
// simulator module.
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { once } = require('node:events');
const { after, before, test } = require('node:test');
const { cleanEnv, pack, noCompilerPath, install, folderBytes } = require('./support.js');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kestro-package-'));
const env = cleanEnv();
const MB = 1024 * 1024;
let app;
let packed;
let installed;
let noCompiler;

before(() => {
  packed = pack(work, env);
  noCompiler = noCompilerPath(work);
  installed = install(path.join(work, packed.filename), path.join(work, 'installed'),
    { ...env, PATH: `${noCompiler.dir}:${env.PATH}` }, { cache: path.join(work, 'npm-cache') });
  // A copied application still loads its addon: binaries find their
  // libraries relative to themselves.
  app = path.join(work, 'moved');
  fs.renameSync(path.join(work, 'installed'), app);
});

after(() => fs.rmSync(work, { recursive: true, force: true }));

const PREBUILT = ['KestroCameraBridge.napi.node', 'libKestroPlatform.so', 'kestro-standin-keeper',
  'kestro-standin-runtime-folder', 'KestroLiveCameraExtension', 'kestro-viewer', 'application-identity.json', 'packaging/Info.plist'].map((file) => `prebuilds/linux-x64/${file}`);

test('the tarball ships the prebuilt binaries, the sources, the docs and the bundled dependencies', () => {
  const files = packed.files.map((file) => file.path);
  for (const needed of ['index.js', 'index.mjs', 'index.d.ts', 'index.d.mts', 'bin/kestro-camera.js',
    'lib/install.js', 'lib/simulator.js', 'lib/simulator.d.ts', 'CMakeLists.txt', 'bridge/CMakeLists.txt',
    'platform/standin/CMakeLists.txt', 'extension/KestroStreamContract.h', 'tools/viewer/main.cpp',
    'packaging/Info.plist.in', 'README.md', 'docs/package.md', 'docs/cli.md', 'docs/simulator.md', 'docs/macos.md',
    ...PREBUILT,
    'node_modules/node-gyp-build/package.json', 'node_modules/node-api-headers/package.json']) {
    assert.ok(files.includes(needed), `${needed} is missing from the tarball`);
  }
  assert.deepEqual([...packed.bundled].sort(), ['node-api-headers', 'node-gyp-build']);
  const unwanted = files.filter((file) =>
    /^(tests|bench|scripts|build|examples|platform\/standin\/testcontrol|platform\/macos-check)\//.test(file) ||
    (file.endsWith('.node') && !file.startsWith('prebuilds/')));
  assert.deepEqual(unwanted, []);
});

test('with the prebuilt binaries the install compiles nothing and stays small', (t) => {
  assert.ok(!fs.existsSync(noCompiler.marker),
    `the install ran build tools: ${fs.existsSync(noCompiler.marker) && fs.readFileSync(noCompiler.marker, 'utf8')}`);
  const pkg = path.join(app, 'node_modules', 'kestro-camera-bridge');
  assert.ok(!fs.existsSync(path.join(pkg, 'build')), 'the install made a build folder');
  assert.match(installed.output, /using the prebuilt binary prebuilds\/linux-x64\/KestroCameraBridge\.napi\.node/);
  const bytes = folderBytes(pkg);
  t.diagnostic(`installed in ${installed.ms} ms, ${(bytes / MB).toFixed(1)} MB`);
  assert.ok(bytes <= 15 * MB, `the installed package takes ${(bytes / MB).toFixed(1)} MB`);
});

function kestroCamera(args, options = {}) {
  return spawnSync(path.join(app, 'node_modules', '.bin', 'kestro-camera'), args,
    { cwd: app, env, encoding: 'utf8', ...options });
}

// kestro-camera simulate until the test ends; resolves with its runtime folder.
async function simulate(t) {
  const child = spawn(path.join(app, 'node_modules', '.bin', 'kestro-camera'), ['simulate'],
    { cwd: app, env, stdio: ['ignore', 'pipe', 'inherit'] });
  let output = '';
  child.stdout.setEncoding('utf8');
  const { runtime, mainBundle } = await new Promise((resolve, reject) => {
    child.stdout.on('data', (text) => {
      output += text;
      const match = /KESTRO_STANDIN_RUNTIME_DIR='([^']+)'/.exec(output);
      const bundle = /KESTRO_STANDIN_MAIN_BUNDLE='([^']+)'/.exec(output);
      if (match && bundle && output.includes('Ctrl-C')) {
        resolve({ runtime: match[1], mainBundle: bundle[1] });
      }
    });
    child.on('exit', (code) => reject(new Error(`simulate ended with ${code}: ${output}`)));
  });
  t.after(() => child.exitCode === null && child.kill('SIGKILL'));
  return {
    runtime,
    mainBundle,
    async stop() {
      child.kill('SIGINT');
      const [code] = await once(child, 'exit');
      return { code, output };
    },
  };
}

// Both programs push frames until the camera has taken one, then report.
const program = (load) => `${load}
const status = await camera.getStatus();
const config = { width: 1280, height: 720, fps: 30, pixelFormat: 'bgra' };
camera.prepare(config);
camera.start(config);
const data = new ArrayBuffer(1280 * 720 * 4);
let taken = 0;
for (let i = 0; i < 100 && taken === 0; i++) {
  camera.pushFrame({ width: 1280, height: 720, fps: 30, timestampUs: i * 33333, data });
  await new Promise((resolve) => setTimeout(resolve, 40));
  taken = (await camera.getStatus()).framesReceived;
}
camera.stop();
camera.cleanup();
console.log(JSON.stringify({ cameraStatus: status.cameraStatus, deviceName: status.deviceName, taken,
  names: Object.keys(camera).sort().join(',') }));
`;

const programs = {
  'CommonJS': ['main.cjs', `(async () => {${program("const camera = require('kestro-camera-bridge');")}})();`],
  'ES module': ['main.mjs', program("import * as named from 'kestro-camera-bridge';\n" +
    "import camera from 'kestro-camera-bridge';\n" +
    "if (named.pushFrame !== camera.pushFrame) throw new Error('named and default exports differ');")],
};

test('CommonJS and ES module programs use the simulated camera through the installed package, whatever KESTRO_BUILD_DIR says', async (t) => {
  const camera = await simulate(t);
  // As printed: the runtime folder, and the application the camera takes frames from.
  // KESTRO_BUILD_DIR is a checkout's: the installed package does not follow it.
  const camEnv = { ...env, KESTRO_STANDIN_RUNTIME_DIR: camera.runtime, KESTRO_STANDIN_MAIN_BUNDLE: camera.mainBundle,
    KESTRO_BUILD_DIR: path.join(work, 'no-such-build') };
  for (const [kind, [file, source]] of Object.entries(programs)) {
    fs.writeFileSync(path.join(app, file), source);
    const run = spawnSync(process.execPath, [file], { cwd: app, env: camEnv, encoding: 'utf8', timeout: 30000 });
    assert.equal(run.status, 0, `${kind}: ${run.stderr}`);
    const report = JSON.parse(run.stdout);
    assert.equal(report.cameraStatus, 'active', kind);
    assert.equal(report.deviceName, 'Kestro Camera', kind);
    assert.ok(report.taken >= 1, `${kind}: the camera took no frame`);
    assert.equal(report.names, 'cleanup,getStatus,install,prepare,pushFrame,start,stop,uninstall', kind);
  }

  const status = kestroCamera(['status', '--json'], { env: camEnv });
  assert.equal(status.status, 0, status.stderr);
  assert.equal(JSON.parse(status.stdout).cameraStatus, 'active');
  const table = kestroCamera(['status'], { env: camEnv });
  assert.match(table.stdout, /^cameraStatus +active$/m);
  assert.match(table.stdout, /^reason +/m);

  const view = kestroCamera(['view', '--json', '--frames', '3'], { env: camEnv, timeout: 30000 });
  assert.equal(view.status, 0, view.stderr);
  const summary = JSON.parse(view.stdout.trim().split('\n').at(-1));
  assert.equal(summary.type, 'summary');
  assert.equal(summary.black, 3);

  const { code, output } = await camera.stop();
  assert.equal(code, 0, output);
  assert.ok(!fs.existsSync(camera.runtime), 'simulate left its runtime folder behind');
});

test('kestro-camera: help on each command, and the viewer\'s exit codes', async (t) => {
  for (const args of [['--help'], ['status', '--help'], ['simulate', '--help'], ['view', '--help']]) {
    const run = kestroCamera(args);
    assert.equal(run.status, 0, `${args.join(' ')}: ${run.stderr}`);
    assert.match(run.stdout, /^Usage: kestro-camera/, args.join(' '));
  }
  for (const args of [[], ['nonsense'], ['status', '--frobnicate'], ['simulate', '--app', 'relative.app'],
    ['view', '--frames']]) {
    const run = kestroCamera(args);
    assert.equal(run.status, 64, `${args.join(' ')}: ${run.stderr}`);
    assert.equal(run.stderr.trim().split('\n').length, 1, `${args.join(' ')}: one line: ${run.stderr}`);
  }
  // No camera in an empty runtime folder: the viewer's "not found", and the
  // status's, naming the folder as the installed stand-in names it.
  const empty = fs.mkdtempSync(path.join(work, 'empty-'));
  t.after(() => fs.rmSync(empty, { recursive: true, force: true }));
  const view = kestroCamera(['view', '--frames', '1'], { env: { ...env, KESTRO_STANDIN_RUNTIME_DIR: empty } });
  assert.equal(view.status, 2, view.stderr);
  assert.match(view.stderr, /^kestro-camera view: camera "Kestro Camera" not found/);
  const status = kestroCamera(['status'], { env: { ...env, KESTRO_STANDIN_RUNTIME_DIR: empty } });
  assert.equal(status.status, 2, status.stderr);
  assert.ok(status.stderr.includes(`not found; looked in the runtime folder ${empty} `), status.stderr);
});

// The bridge's short messages keep their words; where a user meets one that
// does not say why, the installed docs/package.md and index.d.ts do.
test('the bridge\'s short messages, as an application meets them, are explained in docs/package.md and index.d.ts', (t) => {
  const empty = fs.mkdtempSync(path.join(work, 'no-camera-'));
  t.after(() => fs.rmSync(empty, { recursive: true, force: true }));
  const program = `const camera = require('kestro-camera-bridge');
const seen = [];
const config = { width: 1280, height: 720, fps: 30, pixelFormat: 'bgra' };
for (const call of [() => camera.prepare(config), () => camera.pushFrame()]) {
  try { call(); seen.push('no error'); } catch (error) { seen.push(error.message); }
}
console.log(JSON.stringify(seen));`;
  const run = spawnSync(process.execPath, ['-e', program],
    { cwd: app, env: { ...env, KESTRO_STANDIN_RUNTIME_DIR: empty }, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(JSON.parse(run.stdout), ['CoreMediaIO returned an invalid object list.',
    'Expected one configuration object.']);
  const pkg = path.join(app, 'node_modules', 'kestro-camera-bridge');
  const usage = fs.readFileSync(path.join(pkg, 'docs', 'package.md'), 'utf8').replace(/\s+/g, ' ');
  const types = fs.readFileSync(path.join(pkg, 'index.d.ts'), 'utf8').replace(/\s*\n\s*\*\s*/g, ' ');
  for (const [message, when] of [
    ['"Expected one configuration object."', /from `pushFrame` too|as for `prepare`: pass the frame/],
    ['"Frame must be 1280x720 BGRA at 30 fps."', /`data` (is not|not) exactly 3,686,400 bytes/],
    ['"CoreMediaIO returned an invalid object list."', /lists no camera device at all.*Call `install\(\)`/],
  ]) {
    for (const [name, text] of [['docs/package.md', usage], ['index.d.ts', types]]) {
      const at = text.lastIndexOf(message);
      assert.ok(at >= 0, `${name} does not quote ${message}`);
      assert.match(text.slice(Math.max(0, at - 200), at + 400), when, `${name} does not say when ${message} appears`);
    }
  }
});
