'use strict';
// Two video programs read the camera at once; one leaving, politely or not,
// does not disturb the other.
const { describe, test, before, after } = require('node:test');
const path = require('node:path');
const {
  assert, bridge, startCamera, Viewer, PatternProducer, killEverything, useRuntime, CONFIG, TIMEOUT,
} = require('./support');
const { assertOnlyMarkedStepsBack } = require('./frameTimes');

describe('two viewers', { timeout: 8 * TIMEOUT }, () => {
  let producer;
  let runtime;
  after(async () => {
    producer?.stop();
    await killEverything();
  });
  before(async () => {
    runtime = useRuntime();
    await startCamera();
    bridge.start(CONFIG);
  });

  for (const signal of ['SIGTERM', 'SIGKILL']) {
    test(`both receive producer frames; one ending by ${signal} leaves the other undisturbed`, async () => {
      const staysTimes = path.join(runtime, `stays-${signal}`);
      const leavesTimes = path.join(runtime, `leaves-${signal}`);
      const stays = new Viewer(['--check-pattern', '--frame-times', staysTimes]);
      const leaves = new Viewer(['--check-pattern', '--frame-times', leavesTimes]);
      await Promise.all([stays.started(), leaves.started()]);
      producer = new PatternProducer({ firstNumber: producer ? producer.next : 1 }).start();
      const both = await Promise.all([stays, leaves].map((viewer) =>
        viewer.tickWhere((w) => w.producer >= 15 && w.black === 0, 'a second of producer frames')));
      // A producer frame that waited behind a later black one steps back, marked.
      for (const [index, { total }] of both.entries()) {
        assert.equal(total.patternMismatches, 0);
        assert.equal(total.outOfOrder, 0);
        assertOnlyMarkedStepsBack([staysTimes, leavesTimes][index]);
      }

      const left = await leaves.stop(signal);
      if (signal === 'SIGTERM') {
        assert.equal(left.code, 0, 'a viewer asked to stop exits cleanly');
        assert.ok(left.summary.producer > 0, 'with its summary');
      }
      const from = stays.mark();
      // Two whole seconds after the other left: the same steady stream.
      await stays.tickWhere(() => true, 'the tick after the other left', from);
      for (let second = 0; second < 2; second++) {
        const { window } = await stays.tickWhere(() => true, 'a whole second after the other left');
        assert.ok(window.producer >= 15, `${window.producer} producer frames in a second`);
        assert.equal(window.black, 0);
        assert.ok(window.longestGapMs < 1000, `a gap of ${window.longestGapMs} ms`);
      }
      producer.stop();
      const { code, summary } = await stays.stop();
      assert.equal(code, 0);
      assert.equal(summary.patternMismatches, 0);
      assert.equal(summary.outOfOrder, 0);
      assert.equal(assertOnlyMarkedStepsBack(staysTimes).length, summary.timeStampsBackwards);
      assert.deepEqual(producer.errors, []);
    });
  }
});
