'use strict';
// What a build from source needs on this machine, looked for before CMake
// starts, so that a missing piece is named with the command that installs it
// rather than shown as a CMake error.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const CMAKE_MINIMUM = [3, 25];

// `libraries` are found with the compiler: their header, then a link.
// `optional` names what is left out without it.
const REQUIREMENTS = [
  { name: 'CMake 3.25 or later', kind: 'cmake', debian: 'cmake', macos: 'brew install cmake' },
  { name: 'a C++20 compiler', kind: 'compiler', debian: 'g++', macos: 'xcode-select --install' },
  { name: 'libxml2', kind: 'library', linuxOnly: true, header: 'libxml/xmlversion.h', lib: 'xml2',
    includeDirs: ['/usr/include/libxml2'], debian: 'libxml2-dev', macos: 'brew install libxml2' },
  { name: 'uuid', kind: 'library', linuxOnly: true, header: 'uuid/uuid.h', lib: 'uuid', debian: 'uuid-dev',
    macos: 'brew install ossp-uuid' },
  { name: 'zlib', kind: 'library', linuxOnly: true, header: 'zlib.h', lib: 'z', debian: 'zlib1g-dev',
    macos: 'brew install zlib', optional: 'the viewer (kestro-camera view)' },
  { name: 'libpng', kind: 'library', linuxOnly: true, header: 'png.h', lib: 'png', debian: 'libpng-dev',
    macos: 'brew install libpng', optional: 'the viewer (kestro-camera view)' },
];

function cmakeVersion(env) {
  const run = spawnSync('cmake', ['--version'], { env, encoding: 'utf8' });
  const match = /cmake version (\d+)\.(\d+)/.exec(run.stdout || '');
  return match ? [Number(match[1]), Number(match[2])] : null;
}

function versionAtLeast(version, minimum) {
  return version[0] > minimum[0] || (version[0] === minimum[0] && version[1] >= minimum[1]);
}

// The compiler CMake would take: CXX, else the first of the usual names.
function compilerCommand(env) {
  if (env.CXX) {
    return env.CXX;
  }
  return ['c++', 'g++', 'clang++'].find((name) => !spawnSync(name, ['--version'], { env }).error) ?? null;
}

// Compiles and links `source` (with `flags`); true when that worked.
function compiles(compiler, source, flags, env) {
  const out = path.join(os.tmpdir(), `kestro-camera-probe-${process.pid}-${Math.random().toString(36).slice(2)}`);
  try {
    const run = spawnSync(compiler, ['-std=c++20', '-x', 'c++', '-', '-o', out, ...flags],
      { input: source, env, stdio: ['pipe', 'ignore', 'ignore'] });
    return !run.error && run.status === 0;
  } finally {
    fs.rmSync(out, { force: true });
  }
}

const CXX20 = '#include <span>\n#if __cplusplus < 202002L\n#error not C++20\n#endif\nint main() { return 0; }\n';

// The requirements not met here, in the order listed.
function findMissing({ env = process.env, platform = process.platform } = {}) {
  const missing = [];
  const version = cmakeVersion(env);
  if (!version || !versionAtLeast(version, CMAKE_MINIMUM)) {
    missing.push({ ...REQUIREMENTS[0], found: version ? `cmake ${version.join('.')}` : null });
  }
  const compiler = compilerCommand(env);
  const cxx20 = compiler !== null && compiles(compiler, CXX20, [], env);
  if (!cxx20) {
    missing.push({ ...REQUIREMENTS[1], found: compiler });
  }
  for (const need of REQUIREMENTS.filter((item) => item.kind === 'library')) {
    if (need.linuxOnly && platform !== 'linux') {
      continue;
    }
    // Without a compiler a library cannot be looked for: it is not reported then.
    if (cxx20 && !compiles(compiler, `#include <${need.header}>\nint main() { return 0; }\n`,
      [...(need.includeDirs || []).map((dir) => `-I${dir}`), `-l${need.lib}`], env)) {
      missing.push(need);
    }
  }
  return missing;
}

// The message for what is missing: each item and how to install it.
function describeMissing(missing) {
  const lines = missing.map((need) => {
    const found = need.found ? ` (found ${need.found})` : '';
    const without = need.optional ? `, without it ${need.optional} is not built` : '';
    return `  ${need.name}${found}${without}\n` +
      `      Debian: sudo apt-get install ${need.debian}\n` +
      `      macOS:  ${need.macos}`;
  });
  return lines.join('\n');
}

module.exports = { REQUIREMENTS, findMissing, describeMissing, versionAtLeast };
