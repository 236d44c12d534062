'use strict';
// kestro-camera simulate: the camera extension program on the stand-in, in a
// runtime folder of its own, until Ctrl-C. Processes that use the same
// runtime folder (KESTRO_STANDIN_RUNTIME_DIR) see "Kestro Camera".
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');
const { buildDir, extensionProgram } = require('../binaries.js');
const { APP_PATH, makeApplicationInfo } = require('../../tools/appBundle.js');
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

const START_TIMEOUT_MS = 10000;

function shellQuote(text) {
  return `'${text.replace(/'/g, "'\\''")}'`;
}

function makeRuntime(dir) {
  if (!dir) {
    return { runtime: fs.mkdtempSync(path.join(os.tmpdir(), 'kestro-camera-')), owned: true };
  }
  const runtime = path.resolve(dir);
  const existed = fs.existsSync(runtime);
  fs.mkdirSync(runtime, { recursive: true, mode: 0o700 });
  return { runtime, owned: !existed };
}

// Extension programs still publishing in the runtime folder (endpoints are
// named after their pid); only a process running this program is ended.
function endPublished(runtime, program) {
  const folder = path.join(runtime, 'endpoints');
  for (const name of fs.existsSync(folder) ? fs.readdirSync(folder) : []) {
    const match = /^(\d+)\.sock$/.exec(name);
    try {
      if (match && fs.realpathSync(`/proc/${match[1]}/exe`) === fs.realpathSync(program)) {
        process.kill(Number(match[1]), 'SIGKILL');
      }
    } catch {
      // already gone
    }
  }
}

// The simulated system already running on this runtime folder, as the
// stand-in's lock names it: its extension program and who started it.
function runningSimulation(runtime) {
  let pid;
  try {
    pid = Number.parseInt(fs.readFileSync(path.join(runtime, 'extensions', 'simulated-system.lock'), 'utf8'), 10);
    process.kill(pid, 0);
  } catch {
    return null;
  }
  const command = (id) => {
    try {
      return fs.readFileSync(`/proc/${id}/cmdline`, 'utf8').split('\0').filter(Boolean).join(' ');
    } catch {
      return '';
    }
  };
  let parent = 0;
  try {
    parent = Number(fs.readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) \S+ /s, '').split(' ')[0]);
  } catch {
    // gone meanwhile
  }
  const starter = parent > 1 ? `, started by process ${parent} (${command(parent) || 'unknown'})` : '';
  return `process ${pid} (${command(pid) || 'unknown'})${starter}`;
}

// The program directly: it publishes at endpoints/<pid>.sock once it serves.
async function startProgram(program, runtime) {
  const child = spawn(program, [], {
    env: { ...process.env, KESTRO_STANDIN_RUNTIME_DIR: runtime },
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(signal ?? code)));
  child.on('error', () => {});
  const endpoint = path.join(runtime, 'endpoints', `${child.pid}.sock`);
  const began = Date.now();
  while (!fs.existsSync(endpoint)) {
    if (child.exitCode !== null || child.signalCode !== null || child.pid === undefined) {
      throw new Error(`the extension program ended before it published the camera (${await exited})`);
    }
    if (Date.now() - began > START_TIMEOUT_MS) {
      child.kill('SIGKILL');
      throw new Error(`the extension program did not publish the camera within ${START_TIMEOUT_MS / 1000} s`);
    }
    await sleep(20);
  }
  return {
    pid: child.pid,
    ended: exited.then((how) => `the extension program ended (${how})`),
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await Promise.race([exited, sleep(2000).then(() => child.kill('SIGKILL'))]);
      }
    },
  };
}

// Through the bridge, as the application would: install, then wait for "active".
async function activate(appPath, program, runtime) {
  const { makeApplicationBundle } = require('../../tools/appBundle.js');
  makeApplicationBundle(runtime, { program, appPath });
  process.env.KESTRO_STANDIN_MAIN_BUNDLE = appPath;
  const camera = require('../../index.js');
  const result = camera.install();
  if (!result.ok) {
    throw new Error(`install failed: ${result.error}`);
  }
  const began = Date.now();
  for (;;) {
    const status = await camera.getStatus();
    if (status.cameraStatus === 'active') {
      break;
    }
    if (status.cameraStatus === 'error' || Date.now() - began > START_TIMEOUT_MS) {
      throw new Error(`the camera did not become active: ${status.cameraStatus}` +
        (status.reason ? ` (${status.reason})` : ''));
    }
    await sleep(50);
  }
  let stopped = false;
  return {
    ended: new Promise(() => {}),
    stop: async () => {
      if (stopped) {
        return;
      }
      stopped = true;
      camera.cleanup();
      camera.uninstall();
      const until = Date.now() + 5000;
      while (Date.now() < until && (await camera.getStatus()).installed) {
        await sleep(50);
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
  const program = extensionProgram();
  if (!program) {
    return fail('the extension program is not built here (build/extension/KestroLiveCameraExtension)');
  }
  const { runtime, owned } = makeRuntime(options.runtime);
  // One simulated system per runtime folder; the stand-in holds to it too.
  const first = runningSimulation(runtime);
  if (first) {
    return fail(`the runtime folder ${runtime} has a simulated camera already: ${first}`);
  }
  process.env.KESTRO_STANDIN_SIMULATED_SYSTEM = '1';
  // The stand-in reads this at every use, the bridge of --app included.
  process.env.KESTRO_STANDIN_RUNTIME_DIR = runtime;

  let camera;
  let stopping;
  const finish = async () => {
    stopping ??= (async () => {
      await camera?.stop();
      endPublished(runtime, program);
      if (owned) {
        fs.rmSync(runtime, { recursive: true, force: true });
      }
    })();
    return stopping;
  };
  const signalled = new Promise((resolve) => {
    process.once('SIGINT', () => resolve('SIGINT'));
    process.once('SIGTERM', () => resolve('SIGTERM'));
  });
  try {
    if (!options.app) {
      // The camera takes frames only from the signed application: its simulated bundle.
      makeApplicationInfo(runtime, { buildDir: buildDir(), appPath: APP_PATH });
    }
    camera = options.app ? await activate(options.app, program, runtime) : await startProgram(program, runtime);
  } catch (error) {
    await finish();
    return fail(error.message);
  }

  const lines = [`Kestro Camera is running in ${runtime}`,
    'In the shell of a program that uses the camera:',
    `  export KESTRO_STANDIN_RUNTIME_DIR=${shellQuote(runtime)}`];
  lines.push(`  export KESTRO_STANDIN_MAIN_BUNDLE=${shellQuote(options.app || APP_PATH)}`);
  lines.push('Ctrl-C stops it.');
  process.stdout.write(`${lines.join('\n')}\n`);

  // Signal handlers do not keep Node running; this does until one comes.
  const keepAlive = setInterval(() => {}, 1 << 30);
  const outcome = await Promise.race([signalled.then(() => null), camera.ended]);
  clearInterval(keepAlive);
  await finish();
  if (outcome) {
    return fail(outcome);
  }
  process.stdout.write('Stopped.\n');
  return 0;
}

module.exports = { run };
