'use strict';
// kestro-camera simulate: the camera extension program on the stand-in, in a
// runtime folder of its own, until Ctrl-C. Processes that use the same
// runtime folder (KESTRO_STANDIN_RUNTIME_DIR) see "Kestro Camera".
const path = require('node:path');
const { APP_PATH, startCamera } = require('../simulator.js');
const { UsageError, fail, parseOptions } = require('./common.js');

const usage = `Usage: kestro-camera simulate [--runtime DIR] [--app PATH]
Runs the simulated camera (Linux): the camera extension program on the
stand-in, publishing "Kestro Camera" in a runtime folder, until Ctrl-C. It
prints the environment that an application's process needs to see the camera
and to write into it (the camera takes frames only from the application, whose
simulated bundle it lays out: "${APP_PATH}", or --app).
  --runtime DIR  the runtime folder (default: a new one in the temporary
                 directory, removed at the end)
  --app PATH     lay out the simulated application bundle PATH (under
                 /Applications/, e.g. "/Applications/Kestro Live.app") with the
                 extension, and activate it as install() does; the
                 application's own install() and uninstall() then work on it
  --help         show this text
`;

// Ends it as SIGINT would: also a hang-up, and the end of the process that
// started this one (npx, a shell, a test harness), seen as a new parent.
const STOP_SIGNALS = ['SIGINT', 'SIGTERM', 'SIGHUP'];
const PARENT_CHECK_MS = 200;

function shellQuote(text) {
  return `'${text.replace(/'/g, "'\\''")}'`;
}

function stopRequest() {
  const parent = process.ppid;
  let watch;
  const handlers = [];
  const requested = new Promise((resolve) => {
    for (const signal of STOP_SIGNALS) {
      const handler = () => resolve(signal);
      handlers.push([signal, handler]);
      process.on(signal, handler);
    }
    // Also keeps Node running until then: signal handlers do not.
    watch = setInterval(() => {
      if (process.ppid !== parent) {
        resolve('parent gone');
      }
    }, PARENT_CHECK_MS);
  });
  return {
    requested,
    done() {
      clearInterval(watch);
      // A second signal while stopping is taken as the same request.
      for (const [signal, handler] of handlers) {
        process.removeListener(signal, handler);
        process.on(signal, () => {});
      }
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
