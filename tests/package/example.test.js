'use strict';
// examples/animated as its README runs it: its dependencies installed from
// its own package.json and lock file, then drawing and pushing at 30 fps
// into a simulated camera of its own, which it reads back and checks.
const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const path = require('node:path');
const { test } = require('node:test');
const { root, cleanEnv } = require('./support.js');

const example = path.join(root, 'examples', 'animated');

test('the animated example pushes canvas frames that reach the simulated camera exactly as drawn', () => {
  const env = cleanEnv();
  execFileSync('npm', ['ci', '--no-audit', '--no-fund'], { cwd: example, env, stdio: ['ignore', 'ignore', 'inherit'] });
  const run = spawnSync(process.execPath, ['main.js', '--simulate', '--seconds', '3'],
    { cwd: example, env, encoding: 'utf8', timeout: 60000 });
  assert.equal(run.status, 0, run.stdout + run.stderr);
  const [, seen, exact] = /the reader saw (\d+) producer frames \((\d+) exactly as pushed\)/.exec(run.stdout) ?? [];
  assert.ok(Number(seen) >= 72 && exact === seen, run.stdout);
});
