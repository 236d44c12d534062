'use strict';
// What the suites ask /proc about the processes they started.
const fs = require('node:fs');

// Running, and not merely waiting to be reaped.
function running(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return !/^[ZX]/.test(stat.slice(stat.lastIndexOf(')') + 2));
  } catch {
    return false;
  }
}

// Every thread stopped by a signal. SIGSTOP takes effect asynchronously: a
// thread still on a core can take another frame or send a reply meanwhile.
function stopped(pid) {
  const state = (task) => {
    const stat = fs.readFileSync(`/proc/${pid}/task/${task}/stat`, 'utf8');
    return stat[stat.lastIndexOf(')') + 2];
  };
  return fs.readdirSync(`/proc/${pid}/task`).every((task) => 'tT'.includes(state(task)));
}

module.exports = { running, stopped };

