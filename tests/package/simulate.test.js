'use strict';
// The simulated camera as an application's own tests use it, from the
// installed package: `npx kestro-camera simulate` ended by each signal a
// harness or a terminal sends, or killed, and the simulator module. Nothing
// they start may outlive them: no process, no runtime folder.
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { once } = require('node:events');
const { after, before, test } = require('node:test');
const { cleanEnv, pack, install, until, running, stopped, childrenOf } = require('./support.js');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kestro-package-simulate-'));
const env = cleanEnv();
const app = path.join(work, 'app');
const started = new Set();
// The extension programs, in sessions of their own: a failed test ends them
// here (a stopped one would hold the test's pipes open for good).
const extensions = new Set();

before(() => {
  const packed = pack(work, env);
  install(path.join(work, packed.filename), app, env, { cache: path.join(work, 'npm-cache') });
});

after(() => {
  for (const child of started) {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      child.kill('SIGKILL');
    }
  }
  for (const pid of extensions) {
    // Only while the pid still names an extension program: pids come round again.
    let program = '';
    try {
      program = fs.readlinkSync(`/proc/${pid}/exe`);
    } catch {
      continue;
    }
    if (running(pid) && path.basename(program) === 'KestroLiveCameraExtension') {
      process.kill(pid, 'SIGKILL');
    }
  }
  fs.rmSync(work, { recursive: true, force: true });
});

function track(child) {
  started.add(child);
  child.once('exit', () => started.delete(child));
  child.exited = once(child, 'exit');
  return child;
}

// npx kestro-camera simulate until its first lines are out: the runtime
// folder, the extension program and the simulate process under npx.
async function npxSimulate(args = []) {
  // A group of its own, as a terminal gives it: Ctrl-C goes to the whole group.
  const npx = track(spawn('npx', ['--offline', 'kestro-camera', 'simulate', ...args], {
    cwd: app, env: { ...env, npm_config_cache: path.join(work, 'npm-cache') }, stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  }));
  let output = '';
  npx.stdout.setEncoding('utf8');
  npx.stderr.setEncoding('utf8');
  npx.stderr.on('data', (text) => { output += text; });
  const runtime = await new Promise((resolve, reject) => {
    npx.stdout.on('data', (text) => {
      output += text;
      const match = /KESTRO_STANDIN_RUNTIME_DIR='([^']+)'/.exec(output);
      if (match && output.includes('Ctrl-C')) {
        resolve(match[1]);
      }
    });
    npx.once('exit', (code, signal) => reject(new Error(`simulate ended with ${signal ?? code}: ${output}`)));
  });
  const endpoints = path.join(runtime, 'endpoints');
  const extensionPid = await until(() => {
    const name = fs.existsSync(endpoints) && fs.readdirSync(endpoints).find((file) => /^\d+\.sock$/.test(file));
    return name && Number.parseInt(name, 10);
  }, { what: 'the extension program\'s endpoint' });
  extensions.add(extensionPid);
  // simulate is the extension's parent.
  const stat = fs.readFileSync(`/proc/${extensionPid}/stat`, 'utf8');
  const simulatePid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  return { npx, runtime, extensionPid, simulatePid, output: () => output };
}

async function nothingLeft(sim, what) {
  await until(() => !running(sim.extensionPid) && !running(sim.simulatePid) && !fs.existsSync(sim.runtime),
    { what: `${what}: the extension program, simulate and the runtime folder to go` });
}

// SIGTERM is what a harness's child.kill() sends, SIGHUP what a closed
// terminal sends; SIGINT comes from Ctrl-C, to the terminal's whole group
// (npm passes a SIGINT of its own only to the shell it runs the command in,
// which holds it until the command ends).
test('simulate through npx ends cleanly on SIGTERM, SIGHUP and Ctrl-C, leaving no process or folder', async () => {
  for (const [signal, kill] of [['SIGTERM', (npx) => npx.kill('SIGTERM')], ['SIGHUP', (npx) => npx.kill('SIGHUP')],
    ['SIGINT', (npx) => process.kill(-npx.pid, 'SIGINT')]]) {
    const sim = await npxSimulate();
    assert.ok(running(sim.extensionPid) && running(sim.simulatePid), signal);
    kill(sim.npx);
    await nothingLeft(sim, signal);
    await sim.npx.exited;
    assert.deepEqual(childrenOf(sim.npx.pid), [], `${signal}: npx left children`);
    // Ended by request, not by a failure.
    assert.doesNotMatch(sim.output(), /kestro-camera: /, `${signal}: ${sim.output()}`);
  }
});

// Stopped too: a test may have frozen the extension (SIGSTOP) when it was killed.
test('simulate killed with SIGKILL: its extension program ends and removes the runtime folder, even stopped',
  async () => {
    for (const frozen of [false, true]) {
      const sim = await npxSimulate();
      if (frozen) {
        process.kill(sim.extensionPid, 'SIGSTOP');
        await until(() => stopped(sim.extensionPid), { what: 'the extension program to stop' });
      }
      process.kill(sim.simulatePid, 'SIGKILL');
      await nothingLeft(sim, frozen ? 'SIGKILL, the extension stopped' : 'SIGKILL');
      await sim.npx.exited;
    }
  });

// The application's own processes, with the environment simulate printed:
// one uninstalls, the next installs again.
const APPLICATION = (step) => `
const camera = require('kestro-camera-bridge');
(async () => {
  const result = camera.${step}();
  if (!result.ok) throw new Error(result.error);
  for (let i = 0; i < 200; i++) {
    const status = await camera.getStatus();
    if ('${step}' === 'install' ? status.cameraStatus === 'active' : !status.installed) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('${step}: timed out');
})();
`;

test('simulate --app: after the application uninstalled and installed it again, its exit leaves nothing', async () => {
  const sim = await npxSimulate(['--app', '/Applications/Kestro Live.app']);
  const appEnv = { ...env, KESTRO_STANDIN_RUNTIME_DIR: sim.runtime, KESTRO_STANDIN_MAIN_BUNDLE: '/Applications/Kestro Live.app' };
  for (const step of ['uninstall', 'install']) {
    const run = spawnSync(process.execPath, ['-e', APPLICATION(step)], { cwd: app, env: appEnv, encoding: 'utf8', timeout: 30000 });
    assert.equal(run.status, 0, `${step}: ${run.stderr}`);
  }
  assert.ok(!running(sim.extensionPid), 'the uninstall left the extension program running');
  sim.npx.kill('SIGTERM');
  await until(() => !running(sim.simulatePid) && !fs.existsSync(sim.runtime),
    { what: 'simulate and its runtime folder to go' });
  await sim.npx.exited;
});

// An application's test with the simulator module: black first, then its
// own frame exactly as pushed, with time stamps.
const MODULE_TEST = `
import fs from 'node:fs';
import { startCamera, FRAME_BYTES } from 'kestro-camera-bridge/simulator';
const camera = await startCamera();
Object.assign(process.env, camera.env);
const { default: bridge } = await import('kestro-camera-bridge');
const reader = await camera.openReader();
const first = await reader.read();
const config = { width: 1280, height: 720, fps: 30, pixelFormat: 'bgra' };
bridge.prepare(config);
bridge.start(config);
const data = new Uint8Array(FRAME_BYTES);
for (let i = 0; i < data.length; i++) data[i] = (i * 7) & 0xff;
const pushedAt = process.hrtime.bigint();
const timer = setInterval(() => bridge.pushFrame({ width: 1280, height: 720, fps: 30, timestampUs: 0, data: data.buffer }), 33);
let frame;
do { frame = await reader.read(); } while (frame.kind !== 'producer');
clearInterval(timer);
bridge.stop();
bridge.cleanup();
await camera.stop();
let refused = '';
await startCamera({ appPath: 'relative.app' }).catch((error) => { refused = error.message; });
console.log(JSON.stringify({
  first: first.kind, firstBytes: first.data.length, same: Buffer.compare(frame.data, Buffer.from(data)) === 0,
  stamped: frame.presentationTimeNs >= pushedAt && frame.receivedTimeNs >= frame.presentationTimeNs,
  runtimeGone: !fs.existsSync(camera.runtimeDir), extensionGone: !fs.existsSync('/proc/' + camera.pid), refused,
}));
`;

// Starts a camera and a reader, prints what a check needs, then ends as told.
const ENDS_WITHOUT_STOP = `
const { startCamera } = require('kestro-camera-bridge/simulator');
(async () => {
  const camera = await startCamera();
  const reader = await camera.openReader();
  await reader.read();
  console.log(JSON.stringify({ runtime: camera.runtimeDir, pid: camera.pid, reader: reader.child.pid }));
  if (process.argv[1] === 'exit') process.exit(0);
  setInterval(() => {}, 1000);
})();
`;

test('the simulator module: frames with their bytes and time stamps; nothing left after stop, exit or SIGKILL',
  async () => {
    const file = path.join(app, 'camera.test.mjs');
    fs.writeFileSync(file, MODULE_TEST);
    const run = spawnSync(process.execPath, [file], { cwd: app, env, encoding: 'utf8', timeout: 60000 });
    assert.equal(run.status, 0, run.stderr);
    assert.deepEqual(JSON.parse(run.stdout), { first: 'black', firstBytes: 3686400, same: true, stamped: true,
      runtimeGone: true, extensionGone: true, refused: 'appPath: "relative.app" is not a path under /Applications/' });

    for (const ending of ['exit', 'SIGKILL']) {
      const child = track(spawn(process.execPath, ['-e', ENDS_WITHOUT_STOP, ending],
        { cwd: app, env, stdio: ['ignore', 'pipe', 'inherit'] }));
      const [line] = await once(child.stdout.setEncoding('utf8'), 'data');
      const { runtime, pid, reader } = JSON.parse(line);
      if (ending === 'SIGKILL') {
        child.kill('SIGKILL');
      }
      await child.exited;
      await until(() => !running(pid) && !running(reader) && !fs.existsSync(runtime),
        { what: `${ending}: the camera, its reader and the runtime folder to go` });
    }
  });

test('the simulator module is typed in the package\'s declarations, under node16 and node10 resolution', () => {
  const tsc = path.resolve(__dirname, '..', '..', 'node_modules', '.bin', 'tsc');
  const run = spawnSync(tsc, ['--noEmit', '-p', path.join(__dirname, 'types')], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stdout + run.stderr);
  // An application compiled as CommonJS with the resolution that reads no "exports".
  fs.copyFileSync(path.join(__dirname, 'types', 'node10.ts'), path.join(app, 'node10.ts'));
  fs.writeFileSync(path.join(app, 'tsconfig.json'), JSON.stringify({
    compilerOptions: { strict: true, noEmit: true, module: 'commonjs', moduleResolution: 'node10', target: 'es2022',
      lib: ['es2022'], types: [] },
    files: ['node10.ts'],
  }));
  const node10 = spawnSync(tsc, ['--noEmit', '-p', app], { encoding: 'utf8' });
  assert.equal(node10.status, 0, node10.stdout + node10.stderr);
});

test('elsewhere than on Linux the simulator rejects with the reason', () => {
  const script = "Object.defineProperty(process, 'platform', { value: 'darwin' });" +
    "require('kestro-camera-bridge/simulator').startCamera().then(() => console.log('started'), (e) => console.log(e.message));";
  const run = spawnSync(process.execPath, ['-e', script], { cwd: app, env, encoding: 'utf8' });
  assert.equal(run.stdout.trim(), 'the simulated camera runs only on Linux; on a Mac, install() activates the real extension');
});
