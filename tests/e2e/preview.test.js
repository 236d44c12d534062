'use strict';
// kestro-preview's command line as a user meets it.
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { test } = require('node:test');

const buildDir = path.resolve(__dirname, '..', '..', process.env.KESTRO_BUILD_DIR || 'build');
const PREVIEW = path.join(buildDir, 'tools', 'kestro-preview');

test('kestro-preview: --help and -h explain it and exit 0; other arguments are refused in one line', () => {
  const cases = [[['--help'], 0], [['-h'], 0], [['--seconds', '3'], 64], [['--help', 'extra'], 64]];
  for (const [args, code] of cases) {
    const run = spawnSync(PREVIEW, args, { encoding: 'utf8', timeout: 10000 });
    assert.equal(run.status, code, `${args.join(' ')}: ${run.stdout}${run.stderr}`);
    if (code === 0) {
      assert.match(run.stdout, /^Usage: kestro-preview/);
    } else {
      assert.equal(run.stdout, '', 'nothing ran');
      assert.match(run.stderr, /^kestro-preview: unexpected argument "[^"]+" \(see --help\)\n$/);
    }
  }
});
