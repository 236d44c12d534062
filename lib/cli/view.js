'use strict';
// kestro-camera view: runs the viewer with the given options and exits as it does.
const { spawn } = require('node:child_process');
const { viewerProgram } = require('../binaries.js');
const { EXIT_FAILURE } = require('./common.js');

const VIEWER_PREFIX = 'kestro-viewer: ';
const OWN_PREFIX = 'kestro-camera view: ';

// The viewer's errors and warnings, named after the command the user ran;
// every other line of its standard error passes as it is.
function speakAsView(stderr) {
  let partial = '';
  const write = (line) => {
    process.stderr.write(line.startsWith(VIEWER_PREFIX) ? OWN_PREFIX + line.slice(VIEWER_PREFIX.length) : line);
  };
  stderr.setEncoding('utf8');
  stderr.on('data', (text) => {
    const lines = (partial + text).split(/(?<=\n)/);
    partial = lines.at(-1).endsWith('\n') ? '' : lines.pop();
    lines.forEach(write);
  });
  stderr.on('end', () => {
    if (partial) {
      write(partial);
    }
  });
}

async function run(args) {
  const viewer = viewerProgram();
  if (!viewer) {
    process.stderr.write(`${OWN_PREFIX}the viewer is not built here (it needs libpng when the package is installed)\n`);
    return EXIT_FAILURE;
  }
  if (args.includes('--help') || args.includes('-h')) {
    process.stdout.write('Usage: kestro-camera view [options]: the viewer, kestro-viewer, with its options.\n\n');
    args = ['--help'];
  }
  const child = spawn(viewer, args, { stdio: ['inherit', 'inherit', 'pipe'] });
  speakAsView(child.stderr);
  // The viewer stops on either signal and prints its summary; a second
  // SIGINT from the terminal's Ctrl-C does no harm.
  const forward = (signal) => child.kill(signal);
  process.on('SIGINT', forward);
  process.on('SIGTERM', forward);
  return new Promise((resolve, reject) => {
    child.on('error', (error) => reject(error));
    // Once its standard error is read to the end, too.
    child.on('close', (code, signal) => {
      process.off('SIGINT', forward);
      process.off('SIGTERM', forward);
      resolve(code ?? 128 + (require('node:os').constants.signals[signal] || 0));
    });
  });
}

module.exports = { run };
