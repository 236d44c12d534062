'use strict';
// Two video programs read the camera at once; one leaving, politely or not,
// does not disturb the other.
const { describe, test, before, after } = require('node:test');
const path = require('node:path');
const {
  assert, bridge, startCamera, Viewer, PatternProducer, killEverything, useRuntime, counters, seesEveryFrame, CONFIG,
  TIMEOUT,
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
      const atStart = await counters();
      producer = new PatternProducer({ firstNumber: producer ? producer.next : 1 }).start();
      const both = await Promise.all([stays, leaves].map(async (viewer) => {
        const change = await viewer.waitFor((e) => e.type === 'change' && e.kind === 'producer',
          { what: 'producer frames' });
        return (await viewer.run('pattern', 30, 'a second\'s worth of producer frames',
          viewer.events.indexOf(change) + 1)).tick;
      }));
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
      // After the other left: two seconds' worth more, with no black frame
      // between; and every frame the camera took, before and after, reached
      // the one that stayed while it kept up.
      await stays.run('pattern', 60, 'producer frames after the other left');
      producer.stop();
      const { framesReceived } = await counters();
      await seesEveryFrame(stays, framesReceived - atStart.framesReceived);
      const { code, summary } = await stays.stop();
      assert.equal(code, 0);
      assert.equal(summary.patternMismatches, 0);
      assert.equal(summary.outOfOrder, 0);
      assert.equal(assertOnlyMarkedStepsBack(staysTimes).length, summary.timeStampsBackwards);
      assert.deepEqual(producer.errors, []);
    });
  }
});
