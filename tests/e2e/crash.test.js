'use strict';
// The extension dies while frames flow: the producer side keeps going without
// hanging, the status shows the camera gone, and a restarted extension is
// fed again after cleanup, prepare and start, or after prepare and start alone;
// until then the status says the camera restarted and how to reconnect.
const { test, after } = require('node:test');
const {
  assert, bridge, startCamera, waitForCamera, Viewer, PatternProducer, killEverything, useRuntime, counters, until,
  holdsFor, makeApplicationBundle, CONFIG, EXTENSION, TIMEOUT,
} = require('./support');

after(killEverything);

// A viewer on the camera that came back sees a second's worth of producer
// frames in a row, exactly as pushed; answers the viewer's totals and the
// new producer.
async function feedsTheNewCamera(firstNumber, what) {
  const viewer = new Viewer(['--check-pattern']);
  await viewer.started();
  const again = new PatternProducer({ firstNumber }).start();
  try {
    const change = await viewer.waitFor((e) => e.type === 'change' && e.kind === 'producer', { what });
    const { tick: { total } } = await viewer.run('pattern', 30, what, viewer.events.indexOf(change) + 1);
    assert.equal(total.patternMismatches, 0);
    assert.equal(total.outOfOrder, 0);
    return { total, again };
  } finally {
    again.stop();
  }
}

test('the extension killed in mid-stream, then restarted', { timeout: 8 * TIMEOUT }, async () => {
  useRuntime();
  const extension = await startCamera();
  bridge.start(CONFIG);
  const producer = new PatternProducer();
  // Every pushFrame call is timed: none may block.
  let longestPushMs = 0;
  const pushOne = producer.pushOne.bind(producer);
  producer.pushOne = () => {
    const began = performance.now();
    pushOne();
    longestPushMs = Math.max(longestPushMs, performance.now() - began);
  };
  producer.start();
  await until(async () => (await counters()).framesReceived >= 10, { what: 'frames to flow' });

  extension.kill('SIGKILL');
  await extension.exited;
  const pushesAtDeath = producer.pushes;
  await waitForCamera(false);
  await holdsFor(() => producer.errors.length === 0, { window: 1000, what: 'pushFrame not throwing after the death' });
  producer.stop();

  assert.deepEqual(producer.errors, [], 'pushFrame threw after the extension died');
  // One that waited for the dead extension would wait out a request's 10 s;
  // a busy machine can hold up a call that does not wait for a second or two.
  assert.ok(longestPushMs < 5000, `a pushFrame call took ${longestPushMs.toFixed(0)} ms`);
  const { framesReceived, framesDropped } = await counters();
  assert.equal(framesReceived + framesDropped, producer.pushes);
  // Past the one frame that may have been in flight, everything is dropped.
  assert.ok(framesDropped >= producer.pushes - pushesAtDeath - 1,
    `${framesDropped} dropped of ${producer.pushes - pushesAtDeath} pushed after the death`);
  const status = await bridge.getStatus();
  assert.equal(status.installed, false);
  // stop may report the platform's failure for the gone stream; it must return.
  try {
    bridge.stop();
  } catch (error) {
    assert.equal(error.constructor, Error);
  }

  await startCamera();
  bridge.cleanup();
  bridge.prepare(CONFIG);
  bridge.start(CONFIG);
  const { total, again } = await feedsTheNewCamera(producer.next, 'producer frames after the restart');
  assert.equal(total.timeStampsBackwards, 0, 'time stamps went backwards');
  assert.ok(total.lastNumber >= producer.next);
  const after = await counters();
  assert.equal(after.framesReceived + after.framesDropped, again.pushes);
  assert.deepEqual(again.errors, []);
});

test('the extension killed and restarted: prepare and start without cleanup feed the new camera',
  { timeout: 8 * TIMEOUT }, async () => {
    await killEverything();  // the camera of the test before
    // The application carries the extension, so the reason can speak of the camera.
    makeApplicationBundle(useRuntime(), { program: EXTENSION });
    await waitForCamera(false);
    const extension = await startCamera();
    bridge.start(CONFIG);
    const producer = new PatternProducer().start();
    await until(async () => (await counters()).framesReceived >= 10, { what: 'frames to flow' });
    producer.stop();
    extension.kill('SIGKILL');
    await extension.exited;
    await waitForCamera(false);
    // The status says so, gone and back, until prepare and start reconnect;
    // pushFrame itself only drops.
    const RECONNECT = 'Kestro Camera restarted; call prepare() and start() to reconnect.';
    const lost = (s) => [s.producerRunning, s.streaming, s.reason];
    assert.deepEqual(lost(await bridge.getStatus()), [false, false, RECONNECT], 'the camera is gone');
    await startCamera();
    const before = await counters();
    const idle = new PatternProducer({ firstNumber: producer.next }).start();
    await until(async () => idle.pushes >= 10, { what: 'frames pushed at the camera that came back' });
    idle.stop();
    const back = await bridge.getStatus();
    assert.deepEqual(lost(back), [false, false, RECONNECT], 'the camera is back, not yet reconnected');
    assert.equal(back.framesReceived, before.framesReceived, 'a frame counted as received by the camera that went');
    assert.equal(back.framesDropped - before.framesDropped, idle.pushes);

    bridge.prepare(CONFIG);
    bridge.start(CONFIG);
    const { again } = await feedsTheNewCamera(producer.next, 'producer frames from the camera that came back');
    const status = await bridge.getStatus();
    assert.equal(status.streaming, true);
    assert.equal(status.reason, undefined);
    assert.ok(status.framesReceived > 0, `${status.framesReceived} of ${again.pushes} frames taken`);
    assert.deepEqual(again.errors, []);
  });
