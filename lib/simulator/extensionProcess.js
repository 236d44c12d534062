'use strict';
// The camera extension program run directly, as the system would start it,
// in a runtime folder. It names this process as its starter, so it ends when
// this process goes, however that ends; with `ownsRuntime` it then removes
// the runtime folder too.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');

// The environment of an extension program that this process starts.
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

// Until it publishes at endpoints/<pid>.sock; throws when it ends first or
// does not publish in time (it is killed then).
async function waitForEndpoint(child, runtimeDir, timeoutMs) {
  const endpoint = path.join(runtimeDir, 'endpoints', `${child.pid}.sock`);
  const deadline = Date.now() + timeoutMs;
  while (!fs.existsSync(endpoint)) {
    if (hasEnded(child)) {
      const { code, signal } = await child.exited;
      throw new Error(`the extension program ended before it published the camera (${signal ?? code})`);
    }
    if (Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`the extension program did not publish the camera within ${timeoutMs / 1000} s`);
    }
    await sleep(20);
  }
}

// SIGTERM, then SIGKILL after `graceMs`. The timer goes with the child, so
// that it never keeps this process running.
async function endChild(child, graceMs = 2000) {
  if (!hasEnded(child)) {
    child.kill('SIGTERM');
    const timer = setTimeout(() => child.kill('SIGKILL'), graceMs);
    await child.exited;
    clearTimeout(timer);
  }
  return child.exited;
}

// Extension programs still publishing in the runtime folder (endpoints are
// named after their pid): killed, but only a process that runs `program`,
// since a stale endpoint's pid may belong to someone else by now.
function killPublished(runtimeDir, program) {
  const folder = path.join(runtimeDir, 'endpoints');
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

module.exports = { extensionEnv, spawnExtension, waitForEndpoint, endChild, killPublished, hasEnded };
