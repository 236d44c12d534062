'use strict';
// kestro-camera status: getStatus as a table, or as JSON.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { runtimeFolderProgram } = require('../binaries.js');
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

// Where the stand-in looks for cameras in this environment, as the stand-in
// itself names it: { folder }, or { why } it cannot be asked.
function runtimeFolder() {
  const program = runtimeFolderProgram();
  if (!program) {
    return { why: 'kestro-standin-runtime-folder is not built' };
  }
  const run = spawnSync(program, [], { encoding: 'utf8', timeout: 10_000 });
  if (run.error || run.status !== 0 || !run.stdout.endsWith('\n')) {
    const why = run.error?.message ?? (run.stderr.trim().replace(/\s+/g, ' ') || `exit ${run.status ?? run.signal}`);
    return { why: `${program} failed: ${why}` };
  }
  return { folder: run.stdout.slice(0, -1) };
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
  const hint = 'to start a simulated camera, run "kestro-camera simulate" and use the KESTRO_STANDIN_RUNTIME_DIR ' +
    'it prints';
  const { folder, why } = runtimeFolder();
  if (folder === undefined) {
    return `camera "${status.deviceName}" not found; the runtime folder (KESTRO_STANDIN_RUNTIME_DIR) cannot be ` +
      `named: ${why}: ${hint}`;
  }
  const problem = path.isAbsolute(folder) ? folderKind(folder) : null;
  return `camera "${status.deviceName}" not found; looked in the runtime folder ${folder} ` +
    `(KESTRO_STANDIN_RUNTIME_DIR)${problem ? `, which ${problem}` : ''}: ${hint}`;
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
