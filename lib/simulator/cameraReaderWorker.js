'use strict';
// The reading half of a camera reader, on a thread of its own, so that an
// application whose main thread is busy drawing still takes every frame as it
// comes: it runs the viewer, which sends each frame's bytes on its standard
// output and writes a line per frame (kind, pattern number, receipt and
// presentation time, the camera's sequence number) into a file just after the
// bytes, pairs the two in order and hands each frame to the main thread.
// What never reaches the main thread is counted on the frame after it, in
// `droppedBefore`: the gaps in the camera's sequence numbers (frames the
// camera withheld from a slow reader, or that the viewer's queue lost),
// malformed frames (a line without bytes), and the oldest frames this thread
// holds, let go while more than `maxQueued` wait unread. Only a few frames at
// a time go to the main thread ahead of its read(); the rest wait here.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const { parentPort, workerData } = require('node:worker_threads');

const { viewer, args, env, timesFile, maxQueued, frameBytes } = workerData;
// Frames posted to the main thread [0] and returned by its read() [1], and the
// frames dropped [2], counted as they are found.
const counts = new BigInt64Array(workerData.counts);
const POSTED = 0;
const READ = 1;
const DROPPED = 2;
// Frames handed to the main thread ahead of its read().
const AHEAD = Math.min(4, maxQueued);

const LINE_POLL_MS = 5;

let pendingBytes = null;
let filled = 0;
const frames = [];  // bytes waiting for their line
const lines = [];   // lines waiting for their bytes
let lineText = '';
let timesFd = fs.openSync(timesFile, 'r');
let lastSequence = null;
let carried = 0;     // dropped since the last frame that goes on
let received = 0;
const waiting = [];  // paired frames not handed to the main thread yet
let lineTimer = null;
let roomTimer = null;
let exited = false;

const child = spawn(viewer, args, {
  env,
  stdio: ['ignore', 'pipe', 'pipe'],
  // A terminal's Ctrl-C is for the application, which then closes the reader.
  detached: true,
});
parentPort.postMessage({ type: 'spawned', pid: child.pid });
child.on('error', (error) => parentPort.postMessage({ type: 'stderr', text: `${error.message}\n` }));
child.stderr.setEncoding('utf8');
child.stderr.on('data', (text) => parentPort.postMessage({ type: 'stderr', text }));
child.stdout.on('data', takeBytes);
child.once('close', (code, signal) => {
  exited = true;
  readLines();
  pair();
  if (timesFd !== null) {
    fs.closeSync(timesFd);
    timesFd = null;
  }
  clearTimeout(lineTimer);
  clearTimeout(roomTimer);
  // The last ones, for read() to return until the reader is closed.
  while (waiting.length > 0) {
    post(waiting.shift());
  }
  parentPort.postMessage({ type: 'exit', code, signal });
  parentPort.close();
});

function takeBytes(chunk) {
  let offset = 0;
  while (offset < chunk.length) {
    pendingBytes ??= Buffer.from(new ArrayBuffer(frameBytes));
    const n = chunk.copy(pendingBytes, filled, offset);
    offset += n;
    filled += n;
    if (filled === frameBytes) {
      frames.push(pendingBytes.buffer);
      pendingBytes = null;
      filled = 0;
    }
  }
  pair();
}

// What the viewer has added to its lines file since the last look.
function readLines() {
  if (timesFd === null) {
    return;
  }
  const chunk = Buffer.alloc(64 * 1024);
  for (;;) {
    const n = fs.readSync(timesFd, chunk, 0, chunk.length, null);
    if (n === 0) {
      break;
    }
    lineText += chunk.toString('utf8', 0, n);
  }
  const split = lineText.split('\n');
  lineText = split.pop();
  for (const line of split) {
    takeLine(line);
  }
}

// "kind pattern-number received-ns presentation-ns sequence-number"; a
// malformed frame carries no bytes and is not delivered.
function takeLine(line) {
  const [kind, , receivedNs, presented, sequence] = line.split(' ');
  if (kind !== 'black' && kind !== 'producer' && kind !== 'malformed') {
    return;
  }
  const sequenceNumber = sequence === undefined || sequence === '-' ? null : Number(sequence);
  if (sequenceNumber !== null) {
    if (lastSequence !== null && sequenceNumber > lastSequence + 1) {
      drop(sequenceNumber - lastSequence - 1);
    }
    lastSequence = Math.max(lastSequence ?? 0, sequenceNumber);
  }
  if (kind === 'malformed') {
    drop(1);
    return;
  }
  lines.push({ kind, receivedNs, presented, sequenceNumber, droppedBefore: carried });
  carried = 0;
}

function drop(frames) {
  carried += frames;
  Atomics.add(counts, DROPPED, BigInt(frames));
}

function unread() {
  return waiting.length + Number(Atomics.load(counts, POSTED) - Atomics.load(counts, READ));
}

function pair() {
  if (frames.length > lines.length) {
    readLines();
  }
  while (frames.length > 0 && lines.length > 0) {
    waiting.push({ ...lines.shift(), index: received++, data: frames.shift() });
    if (unread() > maxQueued) {
      // The frame after it, here or still to come, counts it.
      const oldest = waiting.shift();
      const next = waiting[0] ?? lines[0];
      if (next) {
        next.droppedBefore += oldest.droppedBefore + 1;
      } else {
        carried += oldest.droppedBefore + 1;
      }
      Atomics.add(counts, DROPPED, 1n);
    }
  }
  offer();
  // A frame's line follows its bytes: look again shortly.
  if (frames.length > 0 && timesFd !== null && lineTimer === null) {
    lineTimer = setTimeout(() => {
      lineTimer = null;
      pair();
    }, LINE_POLL_MS);
  }
}

function post(frame) {
  Atomics.add(counts, POSTED, 1n);
  parentPort.postMessage({ type: 'frame', ...frame }, [frame.data]);
}

// Hands over what the main thread may take ahead of its read(); it says when
// it has read one, and this looks again shortly anyway while frames wait.
function offer() {
  while (waiting.length > 0 && Atomics.load(counts, POSTED) - Atomics.load(counts, READ) < BigInt(AHEAD)) {
    post(waiting.shift());
  }
  if (waiting.length > 0 && !exited && roomTimer === null) {
    roomTimer = setTimeout(() => {
      roomTimer = null;
      offer();
    }, LINE_POLL_MS);
  }
}

parentPort.on('message', (message) => {
  if (message.type === 'kill') {
    child.kill(message.signal);
  } else if (message.type === 'read') {
    offer();
  }
});
