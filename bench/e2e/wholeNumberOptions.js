'use strict';
// A benchmark script's options that each take a whole number above 0
// (--name N), read with node's parseArgs. A bad one ends the script with a
// line that says so (exit 64).
const { parseArgs } = require('node:util');

function wholeNumberOptions(script, defaults) {
  const refuse = (text) => {
    process.stderr.write(`${script}: ${text}\n`);
    process.exit(64);
  };
  let values = {};
  try {
    ({ values } = parseArgs({ options: Object.fromEntries(Object.keys(defaults).map((name) => [name, { type: 'string' }])) }));
  } catch (error) {
    refuse(error.message);
  }
  return Object.fromEntries(Object.entries(defaults).map(([name, fallback]) => {
    const value = values[name] === undefined ? fallback : Number(values[name]);
    if (!Number.isInteger(value) || value <= 0) {
      refuse(`--${name} takes a positive whole number`);
    }
    return [name, value];
  }));
}

module.exports = { wholeNumberOptions };
