'use strict';
// kestro-camera status: getStatus as a table, or as JSON.
const fs = require('node:fs');
const path = require('node:path');
const { parseOptions, fail } = require('./common.js');

const usage = `Usage: kestro-camera status [--json]
Prints the camera's status: whether it is installed and listed, the producer's
stream and queue, the frame counts, and the reason when it is not usable.
On Linux it asks the simulated system: set KESTRO_STANDIN_RUNTIME_DIR to the
folder that "kestro-camera simulate" printed.
  --json     the status object as one line of JSON
  --help     show this text
Exit status: 0 the camera is listed, 1 the query failed, 2 camera not found,
64 bad usage.
`;

const EXIT_CAMERA_NOT_FOUND = 2;

// Where the stand-in looks for cameras, as it chooses its runtime folder.
function runtimeFolder(env = process.env) {
  if (env.KESTRO_STANDIN_RUNTIME_DIR) {
    return env.KESTRO_STANDIN_RUNTIME_DIR;
  }
  if (env.XDG_RUNTIME_DIR?.startsWith('/')) {
    return `${env.XDG_RUNTIME_DIR}/kestro-standin`;
  }
  return `/tmp/kestro-standin-${process.geteuid()}`;
}

// What the folder is, when that is why nothing can be found in it.
function folderKind(folder) {
  try {
    const found = fs.lstatSync(folder);
    if (found.isSymbolicLink()) {
      return 'is a link';
    }
    return found.isDirectory() ? null : 'is a file';
  } catch {
    return 'does not exist';
  }
}

function notFound(status) {
  if (process.platform !== 'linux') {
    return `camera "${status.deviceName}" not found${status.reason ? `: ${status.reason}` : ''}`;
  }
  const folder = runtimeFolder();
  const problem = path.isAbsolute(folder) ? folderKind(folder) : null;
  return `camera "${status.deviceName}" not found; looked in the runtime folder ${folder} ` +
    `(KESTRO_STANDIN_RUNTIME_DIR)${problem ? `, which ${problem}` : ''}: to start a simulated camera, run ` +
    '"kestro-camera simulate" and use the KESTRO_STANDIN_RUNTIME_DIR it prints';
}

function table(status) {
  const { reason, ...rest } = status;
  const width = Math.max(...Object.keys(rest).map((key) => key.length));
  const lines = Object.entries(rest).map(([key, value]) => `${key.padEnd(width)}  ${value}`);
  lines.push(`${'reason'.padEnd(width)}  ${reason ?? '(none: the camera is usable)'}`);
  return `${lines.join('\n')}\n`;
}

async function run(args) {
  const options = parseOptions(args, { json: { type: 'boolean' } });
  if (options.help) {
    process.stdout.write(usage);
    return 0;
  }
  const camera = require('../../index.js');
  let status;
  try {
    status = await camera.getStatus();
  } catch (error) {
    return fail(`the status query failed: ${error.message}`);
  }
  process.stdout.write(options.json ? `${JSON.stringify(status)}\n` : table(status));
  // The status is printed either way; the exit says whether there is a camera.
  return status.installed ? 0 : fail(notFound(status), EXIT_CAMERA_NOT_FOUND);
}

module.exports = { run, table };
