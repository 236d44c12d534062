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

module.exports = { running };
