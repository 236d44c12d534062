'use strict';
// The format JavaScript sizes its frames by (lib/videoFormat.js) against the
// built bridge, which takes its format from the C++ contract: the two must
// not drift apart.
const { test } = require('node:test');
const format = require('../../lib/videoFormat.js');
const { assert, bridge, control, arrangeCamera, frameData } = require('./support');

test('the JavaScript format is the one the bridge reports, accepts and builds its frames in', async () => {
  const camera = arrangeCamera({ consumer: 'onDemand' });
  const status = await bridge.getStatus();
  assert.deepEqual({ width: status.width, height: status.height, fps: status.fps },
    { width: format.WIDTH, height: format.HEIGHT, fps: format.FPS });

  control.setRecordPixels(camera.sink, true);
  bridge.start(format.CONFIG);
  const frame = { width: format.WIDTH, height: format.HEIGHT, fps: format.FPS, timestampUs: 0 };
  for (const bytes of [format.FRAME_BYTES - format.ROW_BYTES, format.FRAME_BYTES + format.BYTES_PER_PIXEL]) {
    assert.throws(() => bridge.pushFrame({ ...frame, data: new ArrayBuffer(bytes) }), RangeError, `${bytes} bytes`);
  }
  bridge.pushFrame({ ...frame, data: frameData(5) });
  assert.ok(control.takeOne(camera.sink));
  const [sample] = control.takenSamples(camera.sink);
  assert.deepEqual({ width: sample.width, height: sample.height, pixelFormat: sample.pixelFormat },
    { width: format.WIDTH, height: format.HEIGHT, pixelFormat: format.FOUR_CC });
  assert.ok(sample.bytesPerRow >= format.ROW_BYTES, `pitch ${sample.bytesPerRow}`);
  assert.equal(sample.pixels.length, sample.bytesPerRow * format.HEIGHT);
});
