'use strict';
// The camera extension program run directly, as the system would start it,
// in a runtime folder. It names this process as its starter, so it ends when
// this process goes, however that ends; with `ownsRuntime` it then removes
// the runtime folder too.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { until } = require('./until.js');

// The environment of a program that this process starts in the runtime
// folder (the extension program, a reader): it ends when this process goes.
function extensionEnv(runtimeDir, { env = process.env, ownsRuntime = false } = {}) {
  const own = { ...env, KESTRO_STANDIN_RUNTIME_DIR: runtimeDir, KESTRO_STANDIN_STARTER_PID: String(process.pid) };
  delete own.KESTRO_STANDIN_RUNTIME_OWNED_BY_STARTER;
  if (ownsRuntime) {
    own.KESTRO_STANDIN_RUNTIME_OWNED_BY_STARTER = '1';
  }
  return own;
}

// Starts it; `child.exited` resolves with { code, signal }. In a session of
// its own, as the system starts it: a Ctrl-C in this process's terminal is
// for this process, which then stops it.
function spawnExtension(program, { runtimeDir, env, ownsRuntime, stdio = ['ignore', 'inherit', 'inherit'] }) {
  const child = spawn(program, [], { env: extensionEnv(runtimeDir, { env, ownsRuntime }), stdio, detached: true });
  child.exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  child.on('error', () => {});
  return child;
}

function hasEnded(child) {
  return child.exitCode !== null || child.signalCode !== null || child.pid === undefined;
}

// Until it publishes at endpoints/<pid>.sock; throws when it ends first, when
// `refused()` gives an error (it is ended then), or when it does not publish
// in time (it is killed then).
async function waitForEndpoint(child, runtimeDir, timeoutMs, refused = () => null) {
  const endpoint = path.join(runtimeDir, 'endpoints', `${child.pid}.sock`);
  await until(async () => {
    if (fs.existsSync(endpoint)) {
      return true;
    }
    const refusal = refused();
    if (refusal) {
      await endChild(child);
      throw refusal;
    }
    if (hasEnded(child)) {
      const { code, signal } = await child.exited;
      throw new Error(`the extension program ended before it published the camera (${signal ?? code})`);
    }
    return false;
  }, {
    timeout: timeoutMs,
    interval: 20,
    timedOut: () => {
      child.kill('SIGKILL');
      return new Error(`the extension program did not publish the camera within ${timeoutMs / 1000} s`);
    },
  });
}

// `signal`, then SIGKILL after `grace` ms. The timer goes with the child, so
// that it never keeps this process running. Resolves with its exit.
async function endChild(child, { signal = 'SIGTERM', grace = 2000 } = {}) {
  if (!hasEnded(child)) {
    child.kill(signal);
    const timer = setTimeout(() => child.kill('SIGKILL'), grace);
    await child.exited;
    clearTimeout(timer);
  }
  return child.exited;
}

// The process ids of the endpoints in the runtime folder: extension programs
// publish there under their pid. An endpoint may outlive its process.
function publishedPids(runtimeDir) {
  const folder = path.join(runtimeDir, 'endpoints');
  return (fs.existsSync(folder) ? fs.readdirSync(folder) : [])
    .map((name) => /^(\d+)\.sock$/.exec(name))
    .filter(Boolean)
    .map((match) => Number(match[1]));
}

// Whether process `pid` runs `program`.
function runs(pid, program) {
  try {
    return fs.realpathSync(`/proc/${pid}/exe`) === fs.realpathSync(program);
  } catch {
    return false;
  }
}

// Extension programs still publishing in the runtime folder: killed, but only
// a process that runs `program`, since a stale endpoint's pid may belong to
// someone else by now.
function killPublished(runtimeDir, program) {
  for (const pid of publishedPids(runtimeDir).filter((candidate) => runs(candidate, program))) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
}

module.exports = {
  extensionEnv, spawnExtension, waitForEndpoint, endChild, killPublished, publishedPids, runs, hasEnded,
};
