'use strict';
// Whether this node is one that package.json's `engines` admits:
//   node scripts/nodeEngines.js
// prints the answer and exits 0 when it does, 1 when it does not (or cannot
// tell). It asks npm's own semver when npm is installed beside node; without
// npm it compares plainly, which covers ranges made of ">=", "<", ">", "<="
// and "=" comparators joined by spaces and "||", as ours is.
const fs = require('node:fs');
const path = require('node:path');

// [major, minor, patch] of "1.2.3", "v1.2" or "1"; `full` when all three were given.
function parseVersion(text) {
  const match = /^v?(\d+)(?:\.(\d+))?(?:\.(\d+))?$/.exec(text);
  if (!match) {
    return null;
  }
  return { parts: [1, 2, 3].map((i) => Number(match[i] ?? 0)), full: match[3] !== undefined };
}

function compare(a, b) {
  for (let i = 0; i < 3; i += 1) {
    if (a[i] !== b[i]) {
      return a[i] < b[i] ? -1 : 1;
    }
  }
  return 0;
}

// A plain answer: true or false, or null for a range it does not cover
// (carets, tildes, x-ranges, hyphens, pre-releases, or a partial version
// after ">", "<=" or "=", whose meaning is not the padded one).
function plainSatisfies(version, range) {
  const have = parseVersion(version);
  if (!have || !have.full) {
    return null;
  }
  let any = false;
  for (const set of range.split('||')) {
    const comparators = set.trim().split(/\s+/).filter(Boolean);
    if (comparators.length === 0) {
      return null;
    }
    let all = true;
    for (const comparator of comparators) {
      const match = /^(>=|<=|>|<|=)?(.*)$/.exec(comparator);
      const operator = match[1] ?? '=';
      const wanted = parseVersion(match[2]);
      if (!wanted || (!wanted.full && !['>=', '<'].includes(operator))) {
        return null;
      }
      const order = compare(have.parts, wanted.parts);
      const holds = { '>=': order >= 0, '<=': order <= 0, '>': order > 0, '<': order < 0, '=': order === 0 }[operator];
      all &&= holds;
    }
    any ||= all;
  }
  return any;
}

// npm's semver, when npm sits beside this node (or on PATH); null without it.
function npmSemver() {
  const places = [path.join(path.dirname(process.execPath), '..', 'lib', 'node_modules', 'npm')];
  for (const dir of (process.env.PATH || '').split(path.delimiter).filter(Boolean)) {
    try {
      places.push(path.dirname(path.dirname(fs.realpathSync(path.join(dir, 'npm')))));
    } catch {
      // no npm there
    }
  }
  for (const npm of places) {
    try {
      return require(require.resolve('semver', { paths: [npm] }));
    } catch {
      // not this one
    }
  }
  return null;
}

// { ok, how } for `version` against `range`; ok is null when neither way can tell.
function checkEngines(version, range, semver = npmSemver()) {
  if (semver) {
    return { ok: semver.satisfies(version, range), how: "npm's semver" };
  }
  return { ok: plainSatisfies(version, range), how: 'a plain comparison' };
}

function main() {
  const manifest = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'package.json'), 'utf8'));
  const range = manifest.engines?.node;
  const version = process.version;
  if (!range) {
    console.log(`node ${version}: package.json states no engines.node`);
    return 0;
  }
  const { ok, how } = checkEngines(version, range);
  const where = `node ${version} (${process.execPath})`;
  if (ok === null) {
    console.error(`${where}: cannot tell whether it satisfies "${range}" without npm's semver; install npm`);
    return 1;
  }
  if (!ok) {
    console.error(`${where} does not satisfy the package's engines "${range}": ` +
      'install a Node.js version in that range and run again');
    return 1;
  }
  console.log(`${where} satisfies the package's engines "${range}" (checked with ${how})`);
  return 0;
}

if (require.main === module) {
  process.exitCode = main();
}

module.exports = { checkEngines, npmSemver, plainSatisfies };
