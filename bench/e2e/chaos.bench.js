'use strict';
// The long run of tests/e2e/bridgeChaos.js: random calls of all eight bridge
// functions from the main thread and two workers while the extension is
// killed, frozen and restarted, a million calls or more. Exits 1 on the first
// round with a fault (a hang ends the process with a message), 0 when every
// round held: nothing hung, the counters added up, viewers saw only pushed
// frames or black.
//   KESTRO_BUILD_DIR=build node bench/e2e/chaos.bench.js [--calls N] [--seed N]
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const { wholeNumberOptions } = require('./wholeNumberOptions');
const { freshMachine, layOutApplication, onStopSignal } = require(path.join(root, 'lib', 'simulator', 'machine.js'));
const { killPublished } = require(path.join(root, 'lib', 'simulator', 'extensionProcess.js'));
const { natives } = require(path.join(root, 'lib', 'binaries.js'));

const { calls: CALLS, seed: SEED } = wholeNumberOptions('chaos.bench', { calls: 1000000, seed: 1 });
const PER_ROUND = 1000;  // calls per thread and round

const runtimeDir = freshMachine('kestro-chaos-', { owned: true });
layOutApplication(runtimeDir, { withExtension: true });
const { extension, viewer } = natives();
const { runChaos } = require(path.join(root, 'tests', 'e2e', 'bridgeChaos.js'));

function tearDown() {
  killPublished(runtimeDir, extension);
  fs.rmSync(runtimeDir, { recursive: true, force: true });
}
onStopSignal(() => {
  tearDown();
  process.exit(130);
});

(async () => {
  const began = Date.now();
  const rounds = Math.ceil(CALLS / (3 * PER_ROUND));
  const { failures, figures } = await runChaos({
    rounds, calls: PER_ROUND, seed: SEED, runtimeDir, program: extension, viewer,
    onRound: ({ round, calls, pushes }) => {
      if (round % 10 === 0 || round === rounds) {
        console.log(`${calls} calls (${pushes} pushes) in ${((Date.now() - began) / 1000).toFixed(0)} s`);
      }
    },
  });
  tearDown();
  console.log(`figures: ${JSON.stringify(figures)}`);
  if (failures.length > 0) {
    console.log(`FAILED:\n  ${failures.slice(0, 20).join('\n  ')}`);
    process.exit(1);
  }
  console.log(`${figures.calls} calls: nothing hung, every run's counters added up, ` +
    `viewers saw ${figures.seen.producer} pushed and ${figures.seen.black} black frames and nothing else`);
})();
