'use strict';
// Frames lent to a video program can only be read: a reader that tries every
// way to write into them changes nothing that another viewer sees, and a
// frame that a reader holds never changes under it, while the producer keeps
// pushing or after the camera died and came back.
const { test, after } = require('node:test');
const path = require('node:path');
const { spawn } = require('node:child_process');
const readline = require('node:readline');
const {
  assert, bridge, buildDir, startCamera, waitForCamera, Viewer, PatternProducer, killEverything, useRuntime,
  childEnv, track, counters, until, CONFIG, TIMEOUT,
} = require('./support');

after(killEverything);

const READER = path.join(buildDir, 'tests', 'e2e', 'kestro-test-reader');

// kestro-test-reader with its arguments: resolves `started` once it reads, `summary` with its last line.
function reader(args) {
  const child = track(spawn(READER, args, { env: childEnv(), stdio: ['ignore', 'pipe', 'inherit'] }), 'reader');
  const events = [];
  let started;
  const startedPromise = new Promise((resolve) => { started = resolve; });
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const event = JSON.parse(line);
    events.push(event);
    if (event.type === 'started') {
      started();
    }
  });
  const summary = child.exited.then(({ code, signal }) => {
    assert.equal(code, 0, `the reader ended with ${code ?? signal}`);
    const last = events.find((event) => event.type === 'summary');
    assert.ok(last, 'the reader gave no summary');
    return last;
  });
  return { child, started: startedPromise, summary };
}

// A viewer that opens the camera now sees `count` frames of `kind` in a row
// once they begin, each producer frame exactly as pushed.
async function honestViewerSees(kind, count) {
  const viewer = new Viewer(['--check-pattern']);
  try {
    await viewer.started();
    const what = `${count} ${kind} frames in a row`;
    const change = await viewer.waitFor((e) => e.type === 'change' && e.kind === kind, { what });
    const { tick: { total } } = await viewer.run(kind, count, what, viewer.events.indexOf(change) + 1);
    assert.equal(total.patternMismatches, 0, `${total.patternMismatches} producer frames were not as pushed`);
    return total;
  } finally {
    await viewer.stop();
  }
}

test('a reader that writes into black and producer frames changes nothing another viewer sees',
  { timeout: 6 * TIMEOUT }, async () => {
    useRuntime();
    await startCamera();
    const black = reader(['--attack', '45']);
    const blackSummary = await black.summary;
    assert.ok(blackSummary.frames >= 45 && blackSummary.blocks >= 1, JSON.stringify(blackSummary));
    assert.deepEqual(blackSummary.wrote, [], 'the reader wrote into a black frame');
    await honestViewerSees('black', 30);

    bridge.prepare(CONFIG);
    bridge.start(CONFIG);
    const producer = new PatternProducer().start();
    try {
      const attacker = reader(['--attack', '45']);
      const producerSummary = await attacker.summary;
      assert.deepEqual(producerSummary.wrote, [], 'the reader wrote into a producer frame');
      await honestViewerSees('producer', 30);
    } finally {
      producer.stop();
    }
    bridge.cleanup();
  });

test('frames a reader holds stay as they were while the producer keeps pushing', { timeout: 4 * TIMEOUT },
  async () => {
    await killEverything();
    useRuntime();
    await startCamera();
    bridge.prepare(CONFIG);
    bridge.start(CONFIG);
    const producer = new PatternProducer().start();
    const holder = reader(['--hold', '8', '--seconds', String(4 * TIMEOUT / 1000)]);
    try {
      await holder.started;
      // Two seconds' worth of frames taken while it holds: enough to hand
      // out every free block again, and those it holds if they were free.
      const before = (await counters()).framesReceived;
      await until(async () => (await counters()).framesReceived >= before + 60, { what: '60 frames taken' });
    } finally {
      producer.stop();
      holder.child.kill('SIGTERM');
    }
    const summary = await holder.summary;
    assert.ok(summary.frames >= 8 && summary.held === 8, JSON.stringify(summary));
    assert.equal(summary.changed, 0, `${summary.changed} of ${summary.frames} frames changed while held`);
    bridge.cleanup();
  });

test('frames a reader holds stay as they were when the camera dies and the producer feeds its successor',
  { timeout: 6 * TIMEOUT }, async () => {
    await killEverything();
    useRuntime();
    const extension = await startCamera();
    bridge.prepare(CONFIG);
    bridge.start(CONFIG);
    const producer = new PatternProducer().start();
    const holder = reader(['--hold', '8', '--seconds', String(4 * TIMEOUT / 1000)]);
    try {
      await holder.started;
      await until(async () => (await counters()).framesReceived >= 30, { what: 'frames to flow' });
      extension.kill('SIGKILL');
      await extension.exited;
      await waitForCamera(false);
      await startCamera();
      bridge.prepare(CONFIG);
      bridge.start(CONFIG);
      // The blocks of the frames the reader holds are the ones a careless pool would hand out again.
      const before = (await counters()).framesReceived;
      await until(async () => (await counters()).framesReceived >= before + 30,
        { what: 'frames to flow into the new camera' });
    } finally {
      producer.stop();
      holder.child.kill('SIGTERM');
    }
    const summary = await holder.summary;
    assert.equal(summary.held, 8, JSON.stringify(summary));
    assert.equal(summary.changed, 0, `${summary.changed} of the ${summary.held} held frames changed`);
    bridge.cleanup();
  });
