'use strict';
// kestro-camera simulate: the camera extension program on the stand-in, in a
// runtime folder of its own, until Ctrl-C. Processes that use the same
// runtime folder (KESTRO_STANDIN_RUNTIME_DIR) see "Kestro Camera".
const fs = require('node:fs');
const path = require('node:path');
const { APP_PATH, startCamera } = require('../simulator.js');
const { onStopSignal } = require('../simulator/machine.js');
const { UsageError, fail, parseOptions } = require('./common.js');

const usage = `Usage: kestro-camera simulate [--runtime DIR] [--app PATH]
Runs the simulated camera (Linux): the camera extension program on the
stand-in, publishing "Kestro Camera" in a runtime folder, until Ctrl-C. It
prints the environment that an application's process needs to see the camera
and to write into it (the camera takes frames only from the application, whose
simulated bundle it lays out: "${APP_PATH}", or --app).
  --runtime DIR  the runtime folder (default: a new one in the temporary
                 directory, removed at the end); made if missing, and refused
                 when another simulated camera runs in it
  --app PATH     lay out the simulated application bundle PATH (under
                 /Applications/, e.g. "/Applications/Kestro Live.app") with the
                 extension, and activate it as install() does; the
                 application's own install() and uninstall() then work on it
                 (without it the application's status reason says that its
                 bundle lacks the extension)
  --help         show this text
`;

// What a status reads without --app, and why: said at start, so that the
// reason is not taken for a fault.
const WITHOUT_APP = [
  'The simulated application carries no camera extension (no --app): frames',
  'flow, but its status reason reads "Kestro Camera Extension is missing from',
  'this app bundle." and its install() activates nothing. With --app PATH the',
  'application carries the extension and is activated as install() does: the',
  'reason clears, and its install() and uninstall() work.',
];

// How often it looks whether the process that started it (npx, a shell, a
// test harness) is still there: its end stops the camera as SIGINT does.
const STARTER_CHECK_MS = 200;

function parentOf(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return null;
  }
}

// A shell that only runs this command (`sh -c ...`, as npm exec runs a
// package's bin) stays while its own parent goes: the process to watch is
// the one that started the shell.
function starterChain() {
  const chain = [process.ppid];
  try {
    const [shell, flag] = fs.readFileSync(`/proc/${process.ppid}/cmdline`, 'utf8').split('\0');
    if (/^(.*\/)?(sh|dash|bash|zsh)$/.test(shell) && flag === '-c') {
      chain.push(parentOf(process.ppid));
    }
  } catch {
    // no /proc: the parent alone
  }
  return chain;
}

// True while each process of the chain still has the parent it had.
function chainIntact(chain) {
  let pid = process.pid;
  for (const parent of chain) {
    if (parentOf(pid) !== parent) {
      return false;
    }
    pid = parent;
  }
  return true;
}

function shellQuote(text) {
  return `'${text.replace(/'/g, "'\\''")}'`;
}

// What ends it: a stop signal (those of every simulated machine) or the end
// of the process that started it.
function stopRequest() {
  const chain = starterChain();
  let watch;
  let stopListening;
  const requested = new Promise((resolve) => {
    stopListening = onStopSignal(resolve);
    // Also keeps Node running until then: signal handlers do not.
    watch = setInterval(() => {
      if (!chainIntact(chain)) {
        resolve('starter gone');
      }
    }, STARTER_CHECK_MS);
  });
  return {
    requested,
    done() {
      clearInterval(watch);
      // A second signal while stopping is taken as the same request.
      stopListening();
      onStopSignal(() => {});
    },
  };
}

async function run(args) {
  const options = parseOptions(args, { runtime: { type: 'string' }, app: { type: 'string' } });
  if (options.help) {
    process.stdout.write(usage);
    return 0;
  }
  if (options.app !== undefined && !path.posix.normalize(options.app).startsWith('/Applications/')) {
    throw new UsageError(`--app: "${options.app}" is not a path under /Applications/`);
  }
  if (process.platform !== 'linux') {
    return fail('the simulated camera runs only on Linux; on a Mac, install() activates the real extension');
  }
  const stop = stopRequest();
  let camera;
  try {
    // A stop asked for meanwhile is taken once the camera runs.
    camera = await startCamera({ runtimeDir: options.runtime, appPath: options.app || APP_PATH,
      activate: Boolean(options.app) });
  } catch (error) {
    stop.done();
    return fail(error.message);
  }

  const lines = [`Kestro Camera is running in ${camera.runtimeDir}`,
    'In the shell of a program that uses the camera:',
    `  export KESTRO_STANDIN_RUNTIME_DIR=${shellQuote(camera.runtimeDir)}`,
    `  export KESTRO_STANDIN_MAIN_BUNDLE=${shellQuote(camera.appPath)}`,
    ...(options.app ? [] : WITHOUT_APP),
    'Ctrl-C stops it.'];
  process.stdout.write(`${lines.join('\n')}\n`);

  const outcome = await Promise.race([stop.requested.then(() => null), camera.ended]);
  stop.done();
  await camera.stop();
  if (outcome) {
    return fail(outcome);
  }
  process.stdout.write('Stopped.\n');
  return 0;
}

module.exports = { run };
