'use strict';
// A reader of the simulated camera, as a video program reads it: the viewer
// in a process of its own sends each frame's bytes on its standard output
// and writes a line per frame (kind, receipt and presentation time) into a
// file in the runtime folder, written just after the frame's bytes; the two
// are paired in order.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { endChild, extensionEnv } = require('./extensionProcess.js');

const LINE_POLL_MS = 5;
let readers = 0;

const FRAME_BYTES = 1280 * 720 * 4;

class CameraReader {
  constructor(viewer, { runtimeDir, env, maxQueued = 30, waitSeconds = 10 }) {
    this.maxQueued = maxQueued;
    this.frames = [];
    this.times = [];
    this.waiters = [];
    this.dropped = 0;
    this.count = 0;
    this.stderrText = '';
    this.pending = null;
    this.filled = 0;
    this.lineText = '';
    const folder = path.join(runtimeDir, 'readers');
    fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
    this.timesFile = path.join(folder, `${process.pid}-${readers++}.times`);
    fs.writeFileSync(this.timesFile, '', { mode: 0o600 });
    this.timesFd = fs.openSync(this.timesFile, 'r');
    this.child = spawn(viewer, ['--raw', '--quiet', '--frame-times', this.timesFile,
      '--wait-for-camera', String(waitSeconds)], {
      // It ends with this process, however this one ends (the stand-in watches for that).
      env: extensionEnv(runtimeDir, { env }),
      stdio: ['ignore', 'pipe', 'pipe'],
      // A terminal's Ctrl-C is for this process, which then closes the reader.
      detached: true,
    });
    this.exited = new Promise((resolve) => this.child.once('exit', (code, signal) => resolve({ code, signal })));
    this.child.exited = this.exited;
    this.child.on('error', (error) => { this.stderrText += `${error.message}\n`; });
    this.exited.then(() => {
      this.readLines();
      this.pair();
      this.release();
    });
    this.child.stderr.setEncoding('utf8');
    this.child.stderr.on('data', (text) => { this.stderrText += text; });
    this.child.stdout.on('data', (chunk) => this.takeBytes(chunk));
  }

  // What the viewer has added to its lines file since the last look.
  readLines() {
    if (this.timesFd === null) {
      return;
    }
    const chunk = Buffer.alloc(64 * 1024);
    for (;;) {
      const n = fs.readSync(this.timesFd, chunk, 0, chunk.length, null);
      if (n === 0) {
        break;
      }
      this.lineText += chunk.toString('utf8', 0, n);
    }
    const lines = this.lineText.split('\n');
    this.lineText = lines.pop();
    for (const line of lines) {
      this.takeLine(line);
    }
  }

  release() {
    if (this.timesFd !== null) {
      fs.closeSync(this.timesFd);
      this.timesFd = null;
      fs.rmSync(this.timesFile, { force: true });
    }
    clearTimeout(this.lineTimer);
    this.wake();
  }

  takeBytes(chunk) {
    let offset = 0;
    while (offset < chunk.length) {
      this.pending ??= Buffer.allocUnsafe(FRAME_BYTES);
      const n = chunk.copy(this.pending, this.filled, offset);
      offset += n;
      this.filled += n;
      if (this.filled === FRAME_BYTES) {
        this.frames.push(this.pending);
        this.pending = null;
        this.filled = 0;
        this.pair();
      }
    }
  }

  // "kind pattern-number received-ns presentation-ns"; malformed frames carry no bytes.
  takeLine(line) {
    const [kind, , received, presented] = line.split(' ');
    if (kind === 'black' || kind === 'producer') {
      this.times.push({ kind, receivedTimeNs: BigInt(received),
        presentationTimeNs: presented === '-' ? null : BigInt(presented) });
      this.pair();
    }
  }

  pair() {
    if (this.frames.length > this.times.length) {
      this.readLines();
    }
    while (this.frames.length > 0 && this.times.length > 0) {
      const data = this.frames.shift();
      this.queue.push({ ...this.times.shift(), index: this.count++, data });
      if (this.queue.length > this.maxQueued) {
        this.queue.shift();
        this.dropped += 1;
      }
    }
    // A frame's line follows its bytes: look again shortly.
    if (this.frames.length > 0 && this.timesFd !== null && !this.lineTimer) {
      this.lineTimer = setTimeout(() => {
        this.lineTimer = null;
        this.pair();
      }, LINE_POLL_MS);
    }
    this.wake();
  }

  get queue() {
    this.ready ??= [];
    return this.ready;
  }

  wake() {
    for (const waiter of this.waiters.splice(0)) {
      waiter();
    }
  }

  get ended() {
    return this.child.exitCode !== null || this.child.signalCode !== null;
  }

  // The next frame; rejects when none comes within `timeoutMs` or the reader ended.
  async read({ timeoutMs = 10000 } = {}) {
    const deadline = Date.now() + timeoutMs;
    while (this.queue.length === 0) {
      if (this.ended || this.closing) {
        throw new Error(`the camera reader ended${this.stderrText ? `: ${this.stderrText.trim()}` : ''}`);
      }
      const left = deadline - Date.now();
      if (left <= 0) {
        throw new Error(`no frame from the camera within ${timeoutMs} ms`);
      }
      let timer;
      await new Promise((resolve) => {
        this.waiters.push(resolve);
        timer = setTimeout(resolve, left);
      });
      clearTimeout(timer);
    }
    return this.queue.shift();
  }

  // Frames until the reader is closed or ends.
  async* [Symbol.asyncIterator]() {
    for (;;) {
      try {
        yield await this.read({ timeoutMs: 2 ** 31 - 1 });
      } catch (error) {
        if (this.closing || this.ended) {
          return;
        }
        throw error;
      }
    }
  }

  async close() {
    this.closing = true;
    this.wake();
    await endChild(this.child, { grace: 3000 });
    this.release();
  }
}

module.exports = { CameraReader, FRAME_BYTES };
