'use strict';
// kestro-viewer run with --json as a child process: its events as they come,
// and ways to wait for them. Used by the demo and the end-to-end tests.
const { spawn } = require('node:child_process');
const readline = require('node:readline');
const { endChild } = require('../lib/simulator/extensionProcess.js');

class ViewerProcess {
  // `args` come after --json; with --raw the frames take stdout and the
  // reports go to stderr.
  constructor(program, args, { env = process.env, timeout = 20000 } = {}) {
    this.events = [];
    this.stderrText = '';
    this.timeout = timeout;
    this.waiters = new Set();
    const raw = args.includes('--raw');
    this.child = spawn(program, ['--json', ...args], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    this.child.exited = new Promise((resolve) => {
      this.child.once('exit', (code, signal) => resolve({ code, signal }));
    });
    this.exit = this.child.exited;
    readline.createInterface({ input: raw ? this.child.stderr : this.child.stdout }).on('line', (line) => {
      this.onLine(line);
    });
    if (!raw) {
      this.child.stderr.on('data', (chunk) => { this.stderrText += chunk; });
    }
  }

  onLine(line) {
    let event;
    try {
      event = JSON.parse(line);
    } catch {
      this.stderrText += `${line}\n`;
      return;
    }
    this.events.push(event);
    for (const waiter of [...this.waiters]) {
      waiter();
    }
  }

  get ticks() { return this.events.filter((event) => event.type === 'tick'); }
  get lastTick() { return this.ticks.at(-1); }
  last(type) { return this.events.filter((event) => event.type === type).at(-1); }
  mark() { return this.events.length; }

  // The first event from index `from` on for which `match` holds.
  waitFor(match, { from = 0, timeout = this.timeout, what = 'a viewer event' } = {}) {
    return new Promise((resolve, reject) => {
      const settle = (outcome) => {
        this.waiters.delete(check);
        clearTimeout(timer);
        outcome();
      };
      const check = () => {
        const found = this.events.slice(from).find(match);
        if (found) {
          settle(() => resolve(found));
        }
      };
      const timer = setTimeout(() => {
        settle(() => reject(new Error(`timed out waiting for ${what}${this.stderrNote()}`)));
      }, timeout);
      this.waiters.add(check);
      this.exit.then(() => setImmediate(() => {
        if (this.waiters.has(check)) {
          settle(() => reject(new Error(`the viewer ended before ${what}${this.stderrNote()}`)));
        }
      }));
      check();
    });
  }

  stderrNote() {
    const text = this.stderrText.trim();
    return text ? `; viewer: ${text}` : '';
  }

  started() { return this.waitFor((e) => e.type === 'started', { what: 'the start of its stream' }); }

  // The next tick whose window satisfies `match`.
  tickWhere(match, what, from = this.mark()) {
    return this.waitFor((e) => e.type === 'tick' && match(e.window, e), { from, what });
  }

  // Frames of one kind in a row: resolves with the tick by which the viewer
  // has seen `count` more of them ('black', 'producer', or 'pattern' for the
  // test pattern's frames) than at the first tick at or after `from`, and the
  // number; rejects at a change to the other kind after `from` (producer
  // frames and the pattern's are one kind here, black the other). Counted in
  // frames, never per second, so it holds on a slow machine too.
  async run(kind, count, what, from = this.mark()) {
    const field = kind === 'pattern' ? 'patternFrames' : kind;
    const other = kind === 'black' ? 'producer' : 'black';
    const base = await this.tickWhere(() => true, `the first tick of ${what}`, from);
    const found = await this.waitFor((e) => (e.type === 'change' && e.kind === other) ||
      (e.type === 'tick' && e.total[field] - base.total[field] >= count), { from, what });
    if (found.type === 'change') {
      throw Object.assign(new Error(`${other} frames came before ${what}: ${JSON.stringify(found)}`), { change: found });
    }
    return { tick: found, count: found.total[field] - base.total[field] };
  }

  // Stops the viewer as a user would; its exit and summary.
  async stop(signal = 'SIGTERM', grace = 5000) {
    const outcome = await endChild(this.child, { signal, grace });
    return { ...outcome, summary: this.last('summary') };
  }
}

module.exports = { ViewerProcess };
