'use strict';
// What the commands share: the viewer's exit codes and option parsing that
// turns every mistake into a usage error.
const { parseArgs } = require('node:util');

const EXIT_FAILURE = 1;
const EXIT_USAGE = 64;

class UsageError extends Error {}

function fail(message, code = EXIT_FAILURE) {
  process.stderr.write(`kestro-camera: ${message}\n`);
  return code;
}

// parseArgs with the options of one command; `help` is added.
function parseOptions(args, options) {
  try {
    return parseArgs({ args, options: { ...options, help: { type: 'boolean', short: 'h' } }, strict: true }).values;
  } catch (error) {
    throw new UsageError(error.message);
  }
}

module.exports = { EXIT_FAILURE, EXIT_USAGE, UsageError, fail, parseOptions };
