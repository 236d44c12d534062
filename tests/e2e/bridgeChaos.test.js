'use strict';
// A short round of random calls of all eight bridge functions from the main
// thread and two workers while the extension is killed, frozen and restarted
// (bridgeChaos.js says what is checked): nothing hangs, the counters add up
// to the pushes of each run, and viewers see only pushed frames or black.
// The long run: bench/e2e/chaos.bench.js.
const { test, after } = require('node:test');
const { assert, useRuntime, makeApplicationBundle, killEverything, childEnv, EXTENSION, VIEWER, TIMEOUT } =
  require('./support');
const { runChaos } = require('./bridgeChaos');

after(killEverything);

test('random calls of every function from three threads while the extension dies, freezes and comes back',
  { timeout: 20 * TIMEOUT }, async () => {
    const runtimeDir = useRuntime();
    makeApplicationBundle(runtimeDir, { program: EXTENSION });
    Object.assign(process.env, childEnv());
    // Six rounds at least, and as many more as it takes to kill and to freeze
    // the extension twice each.
    const { failures, figures } = await runChaos({ rounds: 6, calls: 200, seed: 24, runtimeDir, program: EXTENSION,
      viewer: VIEWER, hangMs: 3 * TIMEOUT, atLeast: { killed: 2, frozen: 2 }, maxRounds: 200 });
    console.log(`# ${JSON.stringify(figures)}`);
    assert.deepEqual(failures, []);
    assert.ok(figures.enough, `the extension was killed ${figures.killed} and frozen ${figures.frozen} times`);
  });
