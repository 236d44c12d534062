'use strict';
// kestro-camera view: runs the viewer with the given options and exits as it does.
const { spawn } = require('node:child_process');
const { viewerProgram } = require('../binaries.js');
const { fail } = require('./common.js');

async function run(args) {
  const viewer = viewerProgram();
  if (!viewer) {
    return fail('the viewer is not built here (it needs libpng when the package is installed)');
  }
  if (args.includes('--help') || args.includes('-h')) {
    process.stdout.write('Usage: kestro-camera view [options]: the viewer, kestro-viewer, with its options.\n\n');
    args = ['--help'];
  }
  const child = spawn(viewer, args, { stdio: 'inherit' });
  // The viewer stops on either signal and prints its summary; a second
  // SIGINT from the terminal's Ctrl-C does no harm.
  const forward = (signal) => child.kill(signal);
  process.on('SIGINT', forward);
  process.on('SIGTERM', forward);
  return new Promise((resolve, reject) => {
    child.on('error', (error) => reject(error));
    child.on('exit', (code, signal) => {
      process.off('SIGINT', forward);
      process.off('SIGTERM', forward);
      resolve(code ?? 128 + (require('node:os').constants.signals[signal] || 0));
    });
  });
}

module.exports = { run };
