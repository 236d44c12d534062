'use strict';
// Producer frames through the whole road: from pushFrame in this process,
// through the extension's process, to a video program's process.
const { describe, test, before, after } = require('node:test');
const path = require('node:path');
const {
  assert, bridge, startCamera, Viewer, PatternProducer, killEverything, useRuntime, counters, seesEveryFrame, until,
  sleep, CONFIG, TIMEOUT,
} = require('./support');
const { assertOnlyMarkedStepsBack, blackWithoutStall, framesSeen } = require('./frameTimes');

// Black frames are held back while the sink's latest frame is at most this old.
const RECENT_SINK_FRAME_NS = 2e9;

const hostNow = () => Number(process.hrtime.bigint());  // the uptime clock every process reads

describe('producer frames', { timeout: 6 * TIMEOUT }, () => {
  let viewer;
  let producer;
  let frameTimes;
  after(killEverything);
  before(async () => {
    frameTimes = path.join(useRuntime(), 'frame-times');
    await startCamera();
    viewer = new Viewer(['--check-pattern', '--frame-times', frameTimes]);
    await viewer.started();
    await viewer.tickWhere((w) => w.black > 0, 'black before the producer');
  });

  // Runs the producer for `ms`, then leaves the stream started: a stall.
  // Answers the time of the last push, which the 2 s window can only follow.
  async function produce(ms) {
    producer = new PatternProducer({ firstNumber: producer ? producer.next : 1 }).start();
    await sleep(ms);
    producer.stop();
    return producer.lastPushNs;
  }

  test('arrive byte-exact and in order, with no black frame while they flow', async () => {
    const base = viewer.lastTick.total;
    bridge.start(CONFIG);
    const from = viewer.mark();
    const flowing = produce(3000);
    await viewer.waitFor((e) => e.type === 'change' && e.kind === 'producer', { from, what: 'producer frames' });
    await flowing;

    const { framesReceived, framesDropped } = await counters();
    assert.equal(framesReceived + framesDropped, producer.pushes);
    assert.deepEqual(producer.errors, []);
    // Every frame the bridge queued reaches a viewer that keeps up, exactly as pushed.
    await seesEveryFrame(viewer, framesReceived, { base });
    assertOnlyMarkedStepsBack(frameTimes);
    // From the first producer frame to the last, the viewer read no black
    // one, but where no producer frame came for 2 s (a stall).
    const frames = framesSeen(frameTimes);
    const run = frames.slice(0, frames.findLastIndex((frame) => frame.kind === 'producer') + 1);
    assert.ok(run.some((frame) => frame.kind === 'producer'), 'no producer frame');
    assert.deepEqual(blackWithoutStall(run), [], 'black frames while producer frames flowed');
  });

  test('time stamps never go backwards across switches between black and producer frames', async () => {
    // A frame pushed just before a black tick reaches the viewer after it:
    // many short runs give the road many chances to get that wrong.
    const from = viewer.mark();
    for (let cycle = 0; cycle < 30; cycle++) {
      bridge.start(CONFIG);
      await produce(70 + (cycle % 7) * 5);
      bridge.stop();
      await sleep(60 + (cycle % 5) * 9);
    }
    await viewer.waitFor((e) => e.type === 'change' && e.kind === 'black', { from, what: 'black after the last run' });
    await viewer.tickWhere(() => true, 'the tick after the runs');
    // Only a frame that took more than a frame period to arrive after a black
    // tick steps back, by a jump the camera marks.
    assertOnlyMarkedStepsBack(frameTimes);
    bridge.start(CONFIG);
  });

  test('black returns more than 2 s after a stall', async () => {
    const from = viewer.mark();
    const lastPush = await produce(1000);
    const black = await viewer.waitFor((e) => e.type === 'change' && e.kind === 'black',
      { from, what: 'black after the stall' });
    const afterMs = (black.hostTimeNs - lastPush) / 1e6;
    assert.ok(afterMs > 2000, `black ${afterMs.toFixed(0)} ms after the last frame`);
    assert.ok(afterMs < 2000 + TIMEOUT, `black ${afterMs.toFixed(0)} ms after the last frame`);
  });

  test('black returns at once after stop', async () => {
    await produce(1000);
    const from = viewer.mark();
    // Producing right up to the stop: without it black would wait 2 s.
    producer = new PatternProducer({ firstNumber: producer.next }).start();
    await sleep(500);
    producer.stop();
    const stoppedAt = hostNow();
    bridge.stop();
    await viewer.waitFor((e) => e.type === 'change' && e.kind === 'black' && e.hostTimeNs > stoppedAt,
      { from, what: 'black after stop' });
    // The camera made it sooner after the last push than a stall lets black
    // come back: it came for the stop. Its own time stamp says when it was
    // made, however late the viewer read it.
    const firstBlack = await until(() => {
      const seen = framesSeen(frameTimes);
      return seen.slice(seen.findLastIndex((frame) => frame.kind === 'producer') + 1)
        .find((frame) => frame.kind === 'black');
    }, { what: 'the black frame after stop in --frame-times' });
    assert.ok(firstBlack.at !== null, 'no time stamp on the black frame after stop');
    const afterMs = Number(firstBlack.at - BigInt(producer.lastPushNs)) / 1e6;
    assert.ok(afterMs < RECENT_SINK_FRAME_NS / 1e6, `black only ${afterMs.toFixed(0)} ms after the last push`);
    const { summary } = await viewer.stop();
    assert.equal(summary.patternMismatches, 0);
    assert.equal(summary.outOfOrder, 0);
    assert.equal(assertOnlyMarkedStepsBack(frameTimes).length, summary.timeStampsBackwards);
  });
});
