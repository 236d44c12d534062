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
const env = cleanEnv();

function runExample(args) {
  return spawnSync(process.execPath, ['main.js', ...args], { cwd: example, env, encoding: 'utf8', timeout: 60000 });
}

test('the animated example pushes canvas frames that reach the simulated camera exactly as drawn', () => {
  execFileSync('npm', ['ci', '--no-audit', '--no-fund'], { cwd: example, env, stdio: ['ignore', 'ignore', 'inherit'] });
  const run = runExample(['--simulate', '--seconds', '3']);
  assert.equal(run.status, 0, run.stdout + run.stderr);
  const [, taken] = /: (\d+) taken by the camera/.exec(run.stdout) ?? [];
  const [, seen, exact, counted] =
    /the reader saw (\d+) producer frames \((\d+) exactly as pushed\) and \d+ black, and counted (\d+) dropped/
      .exec(run.stdout) ?? [];
  assert.ok(Number(seen) > 0 && exact === seen, run.stdout);
  // Each frame the camera took was delivered or counted as dropped.
  assert.ok(Number(seen) <= Number(taken) && Number(taken) <= Number(seen) + Number(counted), run.stdout);
});

test('the animated example says how it is used, and refuses a run too short for one frame', () => {
  const help = runExample(['--help']);
  assert.equal(help.status, 0, help.stderr);
  assert.match(help.stdout, /^Usage: node main\.js \[--simulate\] \[--seconds N\]/);
  for (const [args, message] of [
    [['--seconds', '0.01'], /--seconds: 0\.01 is shorter than one frame period \(1\/30 s, 33\.3 ms\), so no frame would be pushed/],
    [['--seconds', 'soon'], /--seconds: "soon" is not a positive number/],
    [['--fast'], /Unknown option '--fast'/],
  ]) {
    const run = runExample(args);
    assert.equal(run.status, 64, run.stdout + run.stderr);
    assert.match(run.stderr, message);
    assert.match(run.stderr, /Usage: node main\.js/);
    assert.equal(run.stdout, '');
  }
});
