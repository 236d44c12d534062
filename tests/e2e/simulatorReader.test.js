'use strict';
// The simulator's reader in an application whose main thread is busy for
// part of every frame period, as a drawing application's is: every frame the
// camera sent the reader is delivered or counted as dropped, exactly, also
// when the main thread reads nothing for seconds or the reader's video
// program is held up.
const { test, after } = require('node:test');
const { spawn } = require('node:child_process');
const path = require('node:path');
const { assert, track, childEnv, killEverything, TIMEOUT } = require('./support');

after(killEverything);

const APPLICATION = path.join(__dirname, 'programs', 'busyApplication.js');

async function runApplication(args) {
  const child = track(spawn(process.execPath, [APPLICATION, ...args], { env: childEnv(),
    stdio: ['ignore', 'pipe', 'pipe'] }), 'busy application');
  let stdout = '';
  let stderr = '';
  child.stdout.setEncoding('utf8').on('data', (text) => { stdout += text; });
  child.stderr.setEncoding('utf8').on('data', (text) => { stderr += text; });
  const { code } = await child.exited;
  assert.equal(code, 0, stderr);
  return JSON.parse(stdout);
}

const cases = [
  { name: 'its main thread busy 15 ms of each 33 ms frame', args: [] },
  { name: 'its main thread reading nothing for 5 s, 10 frames queued at most',
    args: ['--max-queued', '10', '--stall-reader-at', '30', '--stall-ms', '5000'], drops: true },
  { name: 'its video program stopped for 1.5 s while frames come',
    args: ['--freeze-viewer-at', '30', '--stall-ms', '1500'], drops: true },
];

for (const { name, args, drops } of cases) {
  test(`a reader delivers or counts every frame the camera sent it: ${name}`, { timeout: 3 * TIMEOUT }, async () => {
    const { taken, dropped, seen } = await runApplication(['--busy', '15', '--frames', '90', ...args]);
    const numbers = seen.map((frame) => frame.sequenceNumber);
    for (let i = 1; i < numbers.length; i++) {
      assert.ok(numbers[i] > numbers[i - 1], `sequence numbers ${numbers[i - 1]} then ${numbers[i]}`);
    }
    // From the first frame delivered to the last: each the camera sent is one or the other.
    const droppedBetween = seen.slice(1).reduce((sum, frame) => sum + frame.droppedBefore, 0);
    assert.equal(seen.length + droppedBetween, numbers.at(-1) - numbers[0] + 1);
    assert.ok(dropped >= droppedBetween + seen[0].droppedBefore, `reader.dropped ${dropped}`);
    if (drops) {
      assert.ok(droppedBetween > 0, 'nothing was dropped: the case did not happen');
    }

    // Producer frames come in the order pushed; each one the camera took was
    // delivered or counted among the frames dropped while they came.
    const producers = seen.filter((frame) => frame.kind === 'producer');
    for (let i = 1; i < producers.length; i++) {
      assert.ok(producers[i].number > producers[i - 1].number, 'producer frames out of order');
    }
    const first = seen.findIndex((frame) => frame.kind === 'producer');
    const blackAfter = seen.findIndex((frame, i) => i > first && frame.kind === 'black' &&
      !seen.slice(i).some((later) => later.kind === 'producer'));
    const droppedWhileProducing = seen.slice(first, blackAfter + 1)
      .reduce((sum, frame) => sum + frame.droppedBefore, 0);
    assert.ok(producers.length <= taken && taken <= producers.length + droppedWhileProducing,
      `${taken} taken, ${producers.length} delivered, ${droppedWhileProducing} dropped while producing`);
  });
}
