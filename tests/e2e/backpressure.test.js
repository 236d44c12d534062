'use strict';
// One frame in flight across processes: a producer faster than the extension
// has its newest frames dropped, and every call is counted once.
const { describe, test, before, after } = require('node:test');
const path = require('node:path');
const {
  assert, bridge, pattern, startCamera, Viewer, killEverything, freeze, useRuntime, counters, seesEveryFrame, sleep, CONFIG,
  TIMEOUT,
} = require('./support');
const { assertOnlyMarkedStepsBack } = require('./frameTimes');

describe('back-pressure', { timeout: 6 * TIMEOUT }, () => {
  let extension;
  let viewer;
  let next = 1;
  let frameTimes;
  const data = pattern.drawPattern(0);
  // One buffer, renumbered per push: fast enough to outrun the extension.
  function push() {
    pattern.stampNumber(data, next);
    next += 1;
    bridge.pushFrame({ width: 1280, height: 720, fps: 30, timestampUs: 0, data });
  }

  after(killEverything);
  before(async () => {
    frameTimes = path.join(useRuntime(), 'frame-times');
    extension = await startCamera();
    viewer = new Viewer(['--frame-times', frameTimes]);
    await viewer.started();
  });

  test('an extension that takes nothing keeps the first frames and drops the newest', async () => {
    const base = viewer.lastTick?.total;
    bridge.start(CONFIG);
    await freeze(extension);
    try {
      for (let i = 0; i < 60; i++) {
        push();
      }
    } finally {
      extension.kill('SIGCONT');
    }
    const { framesReceived, framesDropped } = await counters();
    assert.equal(framesReceived + framesDropped, 60);
    assert.ok(framesReceived >= 1 && framesReceived <= 3, `${framesReceived} frames queued while frozen`);
    // Frame 1 and then, once it was taken, at most a later one or two: never a
    // newer frame in place of an older one that was already queued.
    const { total, keptUp } = await seesEveryFrame(viewer, framesReceived, { base });
    // A frame that waited out the freeze behind a black tick is a marked jump back.
    assertOnlyMarkedStepsBack(frameTimes);
    if (keptUp) {
      assert.equal(total.firstNumber, 1);
    }
    bridge.stop();
  });

  test('pushing as fast as JavaScript can: every call counted once, arrivals in order', async () => {
    bridge.start(CONFIG);
    const before = await counters();
    const firstNumber = next;
    const base = viewer.lastTick.total;
    let pushes = 0;
    const until2s = Date.now() + 2000;
    while (Date.now() < until2s) {
      // Bursts without a turn of the event loop, then a breath.
      for (let i = 0; i < 20; i++, pushes++) {
        push();
      }
      await sleep(0);
    }
    const now = await counters();
    const framesReceived = now.framesReceived - before.framesReceived;
    const framesDropped = now.framesDropped - before.framesDropped;
    assert.equal(framesReceived + framesDropped, pushes);
    assert.ok(framesDropped > 0, `nothing dropped in ${pushes} pushes`);
    const { total, keptUp } = await seesEveryFrame(viewer, framesReceived, { base });
    assertOnlyMarkedStepsBack(frameTimes);
    if (keptUp) {
      assert.ok(total.lastNumber > base.lastNumber && total.lastNumber >= firstNumber);
    }
    bridge.stop();
  });
});
