'use strict';
// Where presentation times step back in what a viewer saw, from its
// --frame-times lines (kind, pattern number or -, receipt, presentation in ns,
// the camera's sequence number).
// The camera sends a frame earlier than the one before it by more than a
// frame period with its own time, marked as a time discontinuity; any smaller
// step back would be unmarked, and video programs drop such frames.
const assert = require('node:assert/strict');
const fs = require('node:fs');

const FRAME_PERIOD_NS = 1e9 / 30;

// Every frame so far, in the order the viewer read them: its kind, pattern
// number (or null) and presentation time (a BigInt, or null).
function framesSeen(frameTimes) {
  return fs.readFileSync(frameTimes, 'utf8').split('\n').map((line) => line.split(' '))
    .filter((f) => f.length >= 4)
    .map((f) => ({ kind: f[0], number: f[1] === '-' ? null : Number(f[1]), at: f[3] === '-' ? null : BigInt(f[3]) }));
}

function stepsBack(frameTimes) {
  const presented = framesSeen(frameTimes).filter((frame) => frame.at !== null);
  const steps = [];
  for (let i = 1; i < presented.length; i++) {
    if (presented[i].at < presented[i - 1].at) {
      steps.push({ kind: presented[i].kind, by: Number(presented[i - 1].at - presented[i].at) });
    }
  }
  return steps;
}

// Every step back so far is a marked jump to a producer frame; answers them.
function assertOnlyMarkedStepsBack(frameTimes) {
  const steps = stepsBack(frameTimes);
  for (const step of steps) {
    assert.ok(step.kind === 'producer' && step.by > FRAME_PERIOD_NS,
      `time stamps went back ${step.by} ns to a ${step.kind} frame, unmarked`);
  }
  return steps;
}

// Black frames come back once the sink's latest frame is more than 2 s old.
// On a busy machine the producer or the camera may stall that long, and then
// black is right: by the frames' own time stamps, a black frame presented at
// least that long (less the moment making it may take) after the producer
// frame before it. Answers the black frames amid producer frames, from the
// first producer frame on, that no such stall explains.
const STALL_NS = 2_000_000_000n - 100_000_000n;
function blackWithoutStall(frames) {
  const unexplained = [];
  let lastProducer = null;
  let excused = false;
  for (const [index, frame] of frames.entries()) {
    if (frame.kind === 'producer') {
      lastProducer = frame;
      excused = false;
    } else if (frame.kind === 'black' && lastProducer) {
      excused ||= frame.at !== null && lastProducer.at !== null && frame.at - lastProducer.at >= STALL_NS;
      if (!excused) {
        unexplained.push({ index, afterMs: frame.at !== null && lastProducer.at !== null
          ? Number(frame.at - lastProducer.at) / 1e6 : null });
      }
    }
  }
  return unexplained;
}

module.exports = { framesSeen, stepsBack, assertOnlyMarkedStepsBack, blackWithoutStall, FRAME_PERIOD_NS };
