'use strict';
// kestro-camera embed as an application's packaging runs it, from the
// installed package: the extension bundle put into a packaged (simulated)
// application that carries its own copy of the package, which then activates
// the embedded extension with install() and removes it with uninstall().
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');
const { root, cleanEnv, pack, install, running } = require('./support.js');
const { signingSteps, BUNDLE } = require(path.join(root, 'lib', 'cli', 'embed.js'));

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kestro-package-embed-'));
const env = cleanEnv();
const project = path.join(work, 'project');
const runtime = path.join(work, 'runtime');
const APP_PATH = '/Applications/Kestro Live.app';
const app = path.join(runtime, 'Applications', 'Kestro Live.app');
const installed = path.join(project, 'node_modules', 'kestro-camera-bridge');
const prebuilt = path.join(installed, 'prebuilds', `${process.platform}-${process.arch}`);
const embedded = path.join(app, 'Contents', 'Library', 'SystemExtensions', BUNDLE);
const extensionPids = new Set();

// The packaged application as electron-builder leaves it before signing: its
// Info.plist (the identity the build signs it with) and the package under
// Contents/Resources/app.asar.unpacked/node_modules/.
function packageApplication() {
  fs.rmSync(app, { recursive: true, force: true });
  const identity = JSON.parse(fs.readFileSync(path.join(prebuilt, 'application-identity.json'), 'utf8'));
  fs.mkdirSync(path.join(app, 'Contents', 'Resources'), { recursive: true });
  fs.writeFileSync(path.join(app, 'Contents', 'Info.plist'), '<?xml version="1.0" encoding="UTF-8"?>\n' +
    '<plist version="1.0">\n<dict>\n' +
    `  <key>CFBundleIdentifier</key>\n  <string>${identity.bundleIdentifier}</string>\n` +
    `  <key>StandInTeamIdentifier</key>\n  <string>${identity.teamIdentifier}</string>\n` +
    '</dict>\n</plist>\n');
  fs.cpSync(installed, path.join(app, 'Contents', 'Resources', 'app.asar.unpacked', 'node_modules',
    'kestro-camera-bridge'), { recursive: true, verbatimSymlinks: true });
}

function embed(args, extraEnv = {}) {
  return spawnSync(path.join(project, 'node_modules', '.bin', 'kestro-camera'), ['embed', ...args],
    { cwd: project, env: { ...env, ...extraEnv }, encoding: 'utf8' });
}

before(() => {
  const packed = pack(work, env);
  install(path.join(work, packed.filename), project, env, { cache: path.join(work, 'npm-cache') });
});

after(() => {
  for (const pid of extensionPids) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  fs.rmSync(work, { recursive: true, force: true });
});

// The application's main process: install() until "active", the pid that
// serves the camera, then uninstall() until it is gone.
const APPLICATION = `
const fs = require('node:fs');
const path = require('node:path');
const camera = require(process.argv[1]);
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function until(done, what) {
  for (let i = 0; i < 400; i++) {
    const status = await camera.getStatus();
    if (done(status)) return status;
    await wait(50);
  }
  throw new Error(what + ': timed out, ' + JSON.stringify(await camera.getStatus()));
}
(async () => {
  const installing = camera.install();
  if (!installing.ok) throw new Error(installing.error);
  const active = await until((status) => status.cameraStatus === 'active', 'install');
  const endpoints = path.join(process.env.KESTRO_STANDIN_RUNTIME_DIR, 'endpoints');
  const pids = fs.readdirSync(endpoints).filter((name) => /^\\d+\\.sock$/.test(name)).map((name) => parseInt(name, 10));
  const exe = pids.map((pid) => fs.readlinkSync('/proc/' + pid + '/exe'));
  console.log(JSON.stringify({ active: active.cameraStatus, pids, exe }));
  const removing = camera.uninstall();
  if (!removing.ok) throw new Error(removing.error);
  await until((status) => !status.installed, 'uninstall');
})().catch((error) => { console.error(error.message); process.exitCode = 1; });
`;

test('embed puts the extension into the packaged application, whose own copy of the package activates it', () => {
  packageApplication();
  const run = embed([app]);
  assert.equal(run.status, 0, run.stderr);
  assert.match(run.stdout, /not signed: signing and codesign's checks run only on macOS \(this is linux\)/);
  assert.match(run.stdout, /the addon: Contents\/Resources\/app\.asar\.unpacked\/node_modules\/kestro-camera-bridge\/prebuilds\//);
  const plist = fs.readFileSync(path.join(embedded, 'Contents', 'Info.plist'), 'utf8');
  assert.equal(plist, fs.readFileSync(path.join(prebuilt, 'packaging', 'Info.plist'), 'utf8'));
  assert.match(plist, /<key>CFBundlePackageType<\/key>\s*<string>SYSX<\/string>/);
  // Run again, as a second packaging does: the bundle is replaced, nothing is left beside it.
  assert.equal(embed([app]).status, 0);
  assert.deepEqual(fs.readdirSync(path.dirname(embedded)), [BUNDLE]);

  const appCopy = path.join(app, 'Contents', 'Resources', 'app.asar.unpacked', 'node_modules', 'kestro-camera-bridge');
  const main = spawnSync(process.execPath, ['-e', APPLICATION, appCopy], {
    cwd: work, encoding: 'utf8', timeout: 60000,
    env: { ...env, KESTRO_STANDIN_RUNTIME_DIR: runtime, KESTRO_STANDIN_MAIN_BUNDLE: APP_PATH },
  });
  const report = JSON.parse(main.stdout.trim().split('\n')[0] || 'null') ?? {};
  for (const pid of report.pids ?? []) {
    extensionPids.add(pid);
  }
  assert.equal(main.status, 0, main.stdout + main.stderr);
  assert.equal(report.active, 'active');
  assert.deepEqual(report.exe, [fs.realpathSync(path.join(prebuilt, 'KestroLiveCameraExtension'))]);
  assert.ok(report.pids.every((pid) => !running(pid)), 'the uninstall left the extension program running');
});

test('embed refuses what it cannot embed into, and changes nothing then', () => {
  packageApplication();
  const notApp = path.join(work, 'folder');
  fs.mkdirSync(notApp, { recursive: true });
  const noAddon = path.join(work, 'Empty.app');
  fs.mkdirSync(path.join(noAddon, 'Contents'), { recursive: true });
  fs.writeFileSync(path.join(noAddon, 'Contents', 'Info.plist'), '<plist/>\n');
  for (const [args, status, message] of [
    [[], 64, /embed needs the application bundle/],
    [[app, app], 64, /embed takes one application bundle, not 2/],
    [[app, '--sign'], 64, /Unknown option '--sign'/],
    [[app, '--identity', ''], 64, /--identity is empty/],
    [[notApp], 1, /is not an application bundle/],
    [[path.join(work, 'Missing.app')], 1, /is not an application bundle/],
    [[noAddon], 1, /the application carries no addon at .*asarUnpack/],
    [[noAddon, '--addon', path.join(noAddon, 'nothing.node')], 1, /the addon .*nothing\.node does not exist/],
  ]) {
    const run = embed(args);
    assert.equal(run.status, status, `${args.join(' ')}: ${run.stdout}${run.stderr}`);
    assert.match(run.stderr, message, args.join(' '));
  }
  assert.ok(!fs.existsSync(path.join(noAddon, 'Contents', 'Library')), 'a refused embed changed the application');
  assert.ok(!fs.existsSync(path.join(app, 'Contents', 'Library')), 'a refused embed changed the application');
});

test('the signing steps: the extension with its entitlements first, hardened runtime, then codesign checks both', () => {
  const common = ['--force', '--options', 'runtime'];
  for (const [identity, stamp] of [['Developer ID Application: Name (ABCDE12345)', '--timestamp'], ['-', '--timestamp=none']]) {
    const sign = [...common, stamp, '--sign', identity];
    assert.deepEqual(signingSteps({ identity, bundle: 'B.systemextension', entitlements: 'E', addons: ['a.node', 'b.node'] }), [
      [...sign, '--entitlements', 'E', 'B.systemextension'],
      [...sign, 'a.node'],
      [...sign, 'b.node'],
      ['--verify', '--strict', '--verbose=2', 'B.systemextension'],
      ['--verify', '--strict', '--verbose=2', 'a.node'],
      ['--verify', '--strict', '--verbose=2', 'b.node'],
    ], identity);
  }
});
