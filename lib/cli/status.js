'use strict';
// kestro-camera status: getStatus as a table, or as JSON.
const { parseOptions, fail } = require('./common.js');

const usage = `Usage: kestro-camera status [--json]
Prints the camera's status: whether it is installed and listed, the producer's
stream and queue, the frame counts, and the reason when it is not usable.
On Linux it asks the simulated system: set KESTRO_STANDIN_RUNTIME_DIR to the
folder that "kestro-camera simulate" printed.
  --json     the status object as one line of JSON
  --help     show this text
`;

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
  return 0;
}

module.exports = { run, table };
