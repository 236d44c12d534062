'use strict';
// A reader of the simulated camera, as a video program reads it: the viewer
// in a process of its own, run and read by a thread of this process's own
// (cameraReaderWorker.js), which keeps the frames that wait for read() (at
// most `maxQueued`, then the oldest go), so a busy main thread loses no frame
// on the way. Every frame the camera sent from the reader's first on that
// read() will not return is counted in `dropped`, and on the next frame that
// read() returns in `droppedBefore`.
const fs = require('node:fs');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { extensionEnv } = require('./extensionProcess.js');
const { FRAME_BYTES } = require('../videoFormat.js');

let readers = 0;

// The viewer's process as the main thread sees it, for endChild and the
// kill at exit.
class ReaderProcess {
  constructor(worker) {
    this.worker = worker;
    this.pid = undefined;
    this.exitCode = null;
    this.signalCode = null;
  }

  kill(signal = 'SIGTERM') {
    if (this.exitCode !== null || this.signalCode !== null) {
      return;
    }
    this.worker.postMessage({ type: 'kill', signal });
  }

  // At exit, when the worker's loop no longer runs.
  killNow() {
    if (this.pid !== undefined && this.exitCode === null && this.signalCode === null) {
      try {
        process.kill(this.pid, 'SIGKILL');
      } catch {
        // gone already
      }
    }
  }
}

class CameraReader {
  constructor(viewer, { runtimeDir, env, maxQueued = 30, waitSeconds = 10 }) {
    if (!Number.isInteger(maxQueued) || maxQueued < 1) {
      throw new RangeError(`maxQueued must be a whole number of frames, 1 or more (got ${maxQueued})`);
    }
    this.maxQueued = maxQueued;
    this.ready = [];
    this.waiters = [];
    this.stderrText = '';
    const folder = path.join(runtimeDir, 'readers');
    fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
    this.timesFile = path.join(folder, `${process.pid}-${readers++}.times`);
    fs.writeFileSync(this.timesFile, '', { mode: 0o600 });
    // Frames handed over and read, and frames dropped (cameraReaderWorker.js).
    this.counts = new BigInt64Array(new SharedArrayBuffer(3 * 8));
    this.worker = new Worker(path.join(__dirname, 'cameraReaderWorker.js'), {
      workerData: {
        viewer,
        args: ['--raw', '--quiet', '--frame-times', this.timesFile, '--wait-for-camera', String(waitSeconds)],
        // It ends with this process, however this one ends (the stand-in watches for that).
        env: extensionEnv(runtimeDir, { env }),
        timesFile: this.timesFile,
        maxQueued,
        frameBytes: FRAME_BYTES,
        counts: this.counts.buffer,
      },
      // The application's own flags (a loader, a test runner's) are not the worker's business.
      execArgv: [],
      stdout: false,
      stderr: false,
    });
    this.child = new ReaderProcess(this.worker);
    this.exited = new Promise((resolve) => {
      const ended = ({ code, signal }) => {
        this.child.exitCode = code;
        this.child.signalCode = signal;
        fs.rmSync(this.timesFile, { force: true });
        this.wake();
        resolve({ code, signal });
      };
      this.worker.on('message', (message) => {
        switch (message.type) {
          case 'spawned':
            this.child.pid = message.pid;
            break;
          case 'stderr':
            this.stderrText += message.text;
            break;
          case 'frame':
            this.take(message);
            break;
          case 'exit':
            ended(message);
            break;
          default:
            break;
        }
      });
      this.worker.on('error', (error) => {
        this.stderrText += `${error.message}\n`;
        ended({ code: null, signal: null });
      });
      this.worker.on('exit', () => {
        if (this.child.exitCode === null && this.child.signalCode === null) {
          ended({ code: null, signal: 'SIGKILL' });
        }
      });
    });
    this.child.exited = this.exited;
  }

  take({ kind, receivedNs, presented, sequenceNumber, droppedBefore, index, data }) {
    this.ready.push({ kind, data: Buffer.from(data), receivedTimeNs: BigInt(receivedNs),
      presentationTimeNs: presented === '-' ? null : BigInt(presented), sequenceNumber, droppedBefore, index });
    this.wake();
  }

  get dropped() {
    return Number(Atomics.load(this.counts, 2));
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
    while (this.ready.length === 0) {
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
    Atomics.add(this.counts, 1, 1n);
    if (!this.ended) {
      this.worker.postMessage({ type: 'read' });
    }
    return this.ready.shift();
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
    if (!this.ended) {
      this.child.kill('SIGTERM');
      const timer = setTimeout(() => this.child.kill('SIGKILL'), 3000);
      await this.exited;
      clearTimeout(timer);
    }
    await this.exited;
  }
}

module.exports = { CameraReader, FRAME_BYTES };
