#!/usr/bin/env node
'use strict';
// kestro-camera status|simulate|view|embed: the camera's status, a simulated
// camera for an application's own tests, the viewer, and the step that puts
// the extension into an application.
const { EXIT_USAGE, UsageError, fail } = require('../lib/cli/common.js');

const commands = {
  status: () => require('../lib/cli/status.js'),
  simulate: () => require('../lib/cli/simulate.js'),
  view: () => require('../lib/cli/view.js'),
  embed: () => require('../lib/cli/embed.js'),
};

const usage = `Usage: kestro-camera <command> [options]
  status     the camera's status as a table (--json for the object)
  simulate   run the simulated camera in a runtime folder until Ctrl-C (Linux)
  view       open the camera as a video program does and report what arrives
  embed      put the camera extension into an application bundle and sign it (macOS)
Run "kestro-camera <command> --help" for a command's options.
Exit status: 0 done, 1 failure while running, 2 camera not found, 3 stream refused, 64 bad usage.
`;

async function main(argv) {
  const [name, ...rest] = argv;
  if (name === '--help' || name === '-h') {
    process.stdout.write(usage);
    return 0;
  }
  if (!name) {
    throw new UsageError('a command is needed: status, simulate, view or embed');
  }
  if (!Object.hasOwn(commands, name)) {
    throw new UsageError(`unknown command "${name}"`);
  }
  return commands[name]().run(rest);
}

main(process.argv.slice(2)).then((code) => {
  process.exitCode = code;
}, (error) => {
  if (error instanceof UsageError) {
    process.stderr.write(`kestro-camera: ${error.message} (see --help)\n`);
    process.exitCode = EXIT_USAGE;
  } else {
    process.exitCode = fail(error.message);
  }
});
