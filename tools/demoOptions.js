'use strict';
// The demo's command line, checked on its own so that scripts/demo.sh can
// refuse a mistake before it spends a minute building:
//   node tools/demoOptions.js [--seconds N] [--out DIR]
// exits 0 when the options are good (printing nothing), 64 with the reason
// and the usage when they are not; --help prints the usage.
const fs = require('node:fs');
const path = require('node:path');
const { parseArgs } = require('node:util');

const FPS = 30;
const MAX_SECONDS = 3600;
const EXIT_USAGE = 64;

class DemoUsageError extends Error {}

function usage(command = process.env.KESTRO_DEMO_COMMAND || 'node tools/demo.js') {
  return `Usage: ${command} [--seconds N] [--out DIR]\n` +
    '  --seconds N  how long to push frames (default 10, at least one frame period: 1/30 s)\n' +
    '  --out DIR    where the snapshots go (default: a new folder in the temporary directory)\n';
}

// "--seconds -5" as "--seconds=-5": the parser would take the number for an
// option and answer that the argument is ambiguous.
function joinNegativeNumbers(args) {
  const joined = [];
  for (let i = 0; i < args.length; i += 1) {
    if (args[i] === '--seconds' && /^-[\d.]/.test(args[i + 1] ?? '')) {
      joined.push(`--seconds=${args[i + 1]}`);
      i += 1;
    } else {
      joined.push(args[i]);
    }
  }
  return joined;
}

// { help: true } or { seconds, out }; throws a DemoUsageError that says what is wrong.
function parseDemoOptions(args) {
  let values;
  try {
    ({ values } = parseArgs({
      args: joinNegativeNumbers(args),
      options: {
        seconds: { type: 'string', default: '10' },
        out: { type: 'string' },
        help: { type: 'boolean', short: 'h' },
      },
    }));
  } catch (error) {
    throw new DemoUsageError(error.message);
  }
  if (values.help) {
    return { help: true };
  }
  const seconds = Number(values.seconds);
  if (!(seconds > 0 && seconds <= MAX_SECONDS)) {
    throw new DemoUsageError(`--seconds: "${values.seconds}" is not a number of seconds above 0 and up to ` +
      `${MAX_SECONDS}`);
  }
  // The pattern is pushed once per frame period: a shorter run pushes nothing.
  if (seconds < 1 / FPS) {
    throw new DemoUsageError(`--seconds: ${values.seconds} is shorter than one frame period ` +
      `(1/${FPS} s, ${(1000 / FPS).toFixed(1)} ms), so no frame would be pushed`);
  }
  if (values.out === '') {
    throw new DemoUsageError('--out needs a folder');
  }
  // Relative to where the user ran scripts/demo.sh, which changes folder.
  const out = values.out === undefined ? undefined : path.resolve(process.env.KESTRO_DEMO_CWD || '.', values.out);
  if (out !== undefined && fs.existsSync(out) && !fs.statSync(out).isDirectory()) {
    throw new DemoUsageError(`--out: "${values.out}" is a file, not a folder`);
  }
  return { seconds, out };
}

// Prints the usage and exits for help or a mistake; otherwise the options.
function demoOptions(args = process.argv.slice(2)) {
  try {
    const options = parseDemoOptions(args);
    if (options.help) {
      process.stdout.write(usage());
      process.exit(0);
    }
    return options;
  } catch (error) {
    if (!(error instanceof DemoUsageError)) {
      throw error;
    }
    process.stderr.write(`demo: ${error.message}\n${usage()}`);
    process.exit(EXIT_USAGE);
  }
}

if (require.main === module) {
  demoOptions();
}

module.exports = { FPS, DemoUsageError, demoOptions, parseDemoOptions, usage };
