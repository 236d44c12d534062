'use strict';
// What the host sees of the addon: its exports, and loading it more than once.
const { test } = require('node:test');
const { execFileSync, spawnSync } = require('node:child_process');
const { assert, bridge, bridgePath } = require('./support');

test('exports exactly the eight functions, in order, each named after its key', () => {
  const names = ['getStatus', 'install', 'uninstall', 'prepare', 'start', 'pushFrame', 'stop', 'cleanup'];
  assert.deepEqual(Object.keys(bridge), names);
  for (const name of names) {
    assert.equal(typeof bridge[name], 'function');
    assert.equal(bridge[name].name, name);
  }
});

test('the package entry, CommonJS and ES module alike, is the addon of this build', async () => {
  assert.equal(bridge, require(bridgePath));
  const esm = await import(require('node:url').pathToFileURL(require.resolve('../../index.mjs')).href);
  assert.equal(esm.default, bridge);
  for (const name of Object.keys(bridge)) {
    assert.equal(esm[name], bridge[name], name);
  }
});

test('the binary exports only the two Node-API entry points', (t) => {
  let symbols;
  try {
    symbols = execFileSync('nm', ['-D', '--defined-only', bridgePath], { encoding: 'utf8' });
  } catch {
    t.skip('nm is not available');
    return;
  }
  const exported = symbols
    .split('\n')
    .map((line) => line.trim().split(/\s+/))
    .filter((fields) => fields.length === 3 && /[TDBRVW]/.test(fields[1]))
    .map((fields) => fields[2])
    .filter((name) => !/^(_init|_fini|_edata|_end|__bss_start)$/.test(name) && !name.startsWith('__asan') &&
      !name.startsWith('__ubsan') && !name.startsWith('__sanitizer') && !name.startsWith('__odr_asan'));
  assert.deepEqual(exported.sort(), ['napi_register_module_v1', 'node_api_module_get_api_version_v1']);
});

test('loading the addon again in the same environment works and the exit is clean', () => {
  const script = `
    const path = ${JSON.stringify(bridgePath)};
    const first = require(path);
    delete require.cache[path];
    const second = require(path);
    second.cleanup();
    process.stdout.write(String(first !== second && typeof second.pushFrame === 'function'));
  `;
  const result = spawnSync(process.execPath, [...process.execArgv, '-e', script], { encoding: 'utf8', env: process.env });
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.stdout, 'true');
});

test('the package entry says what to do when there is no binary for it', () => {
  const fs = require('node:fs');
  const os = require('node:os');
  const path = require('node:path');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestro-entry-'));
  let checkout = dir;
  try {
    const root = path.join(__dirname, '..', '..');
    fs.copyFileSync(path.join(root, 'index.js'), path.join(dir, 'index.js'));
    fs.cpSync(path.join(root, 'lib'), path.join(dir, 'lib'), { recursive: true });
    // An installed package ignores KESTRO_BUILD_DIR; only a checkout follows it.
    checkout = fs.mkdtempSync(path.join(os.tmpdir(), 'kestro-entry-checkout-'));
    fs.cpSync(dir, checkout, { recursive: true });
    fs.mkdirSync(path.join(checkout, '.git'));
    const cases = [
      [dir, {}, /is not built for .*: run "npm rebuild kestro-camera-bridge"/],
      [dir, { KESTRO_BUILD_DIR: 'elsewhere' }, /is not built for .*: run "npm rebuild kestro-camera-bridge"/],
      [checkout, { KESTRO_BUILD_DIR: 'elsewhere' }, /not found in KESTRO_BUILD_DIR \(.*elsewhere.*bridge/],
    ];
    for (const [entry, extra, message] of cases) {
      const env = { ...process.env, ...extra };
      if (!extra.KESTRO_BUILD_DIR) {
        delete env.KESTRO_BUILD_DIR;
      }
      const result = spawnSync(process.execPath, [...process.execArgv, '-e', `require(${JSON.stringify(entry)})`],
        { encoding: 'utf8', env });
      assert.notEqual(result.status, 0);
      assert.match(result.stderr, message);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
    fs.rmSync(checkout, { recursive: true, force: true });
  }
});
