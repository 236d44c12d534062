'use strict';
// A runtime folder that a user names (simulate --runtime, startCamera's
// runtimeDir): what is wrong with it, said at once in words that say what to
// do, made when missing one level at a time (a recursive make would spin
// forever where folders cannot be made, as under /proc), and the simulated
// system that may already run in it.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const ADVICE = 'name a folder of your own, or leave it out for a fresh one in the temporary directory';

// Why the folder `dir` (absolute) cannot be a runtime folder as it stands;
// null when it can, or when it is missing.
function folderProblem(dir) {
  let status;
  try {
    status = fs.lstatSync(dir);
  } catch (error) {
    if (error.code === 'ENOENT' || error.code === 'ENOTDIR') {
      return null;  // missing: what is in the way is named as it is made
    }
    return `the runtime folder "${dir}" cannot be read (${error.code}): ${ADVICE}`;
  }
  if (status.isSymbolicLink()) {
    return `the runtime folder "${dir}" is a link, which the camera refuses: name the folder it points to`;
  }
  if (!status.isDirectory()) {
    return `the runtime folder "${dir}" is a file: ${ADVICE}`;
  }
  if (status.uid !== process.geteuid()) {
    return `the runtime folder "${dir}" belongs to another user: ${ADVICE}`;
  }
  try {
    fs.accessSync(dir, fs.constants.W_OK | fs.constants.X_OK);
  } catch {
    return `the runtime folder "${dir}" is not writable: ${ADVICE}`;
  }
  return null;
}

class RuntimeFolderError extends Error {}

// Makes the missing folder `dir` (absolute, mode 0700), one level at a time;
// returns the topmost folder it made, which the caller removes at the end.
function makeFolder(dir) {
  const missing = [];
  for (let level = dir; !fs.existsSync(level); level = path.dirname(level)) {
    missing.unshift(level);
  }
  for (const level of missing) {
    try {
      fs.mkdirSync(level, { mode: 0o700 });
    } catch (error) {
      if (level !== missing[0]) {
        fs.rmSync(missing[0], { recursive: true, force: true });
      }
      const parent = path.dirname(level);
      const why = {
        ENOTDIR: `"${parent}" is a file`,
        EACCES: `"${parent}" is not writable`,
        EPERM: `"${parent}" takes no new folders`,
        EROFS: `"${parent}" is on a read-only file system`,
        ENOENT: `"${parent}" takes no new folders`,
      }[error.code] ?? `${error.code}`;
      throw new RuntimeFolderError(`the runtime folder "${dir}" cannot be made: ${why}: ${ADVICE}`);
    }
  }
  return missing[0];
}

// A fresh runtime folder (mode 0700) in the temporary directory.
function makeRuntimeFolder(prefix = 'kestro-camera-') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  fs.chmodSync(dir, 0o700);
  return dir;
}

// The folder `dir` checked (and made when missing), or a fresh one; `owned`
// when this process made it, and `made` the topmost folder it made, to be
// removed at the end.
function takeRuntimeFolder(dir) {
  if (dir === undefined) {
    const runtimeDir = makeRuntimeFolder();
    return { runtimeDir, owned: true, made: runtimeDir };
  }
  const runtimeDir = path.resolve(dir);
  const problem = folderProblem(runtimeDir);
  if (problem) {
    throw new RuntimeFolderError(problem);
  }
  if (fs.existsSync(runtimeDir)) {
    return { runtimeDir, owned: false, made: null };
  }
  return { runtimeDir, owned: true, made: makeFolder(runtimeDir) };
}

// The simulated system already running in the runtime folder, as the
// stand-in's lock names it: its extension program and who started it; null
// when none runs there.
function runningSimulation(runtimeDir) {
  let pid;
  try {
    pid = Number.parseInt(fs.readFileSync(path.join(runtimeDir, 'extensions', 'simulated-system.lock'), 'utf8'), 10);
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
  return { pid, text: `process ${pid} (${command(pid) || 'unknown'})${starter}` };
}

function alreadySimulated(runtimeDir, running) {
  return new RuntimeFolderError(`the runtime folder ${runtimeDir} has a simulated camera already: ${running.text}`);
}

module.exports = {
  RuntimeFolderError, folderProblem, makeRuntimeFolder, takeRuntimeFolder, runningSimulation, alreadySimulated,
};
