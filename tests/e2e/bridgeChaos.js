'use strict';
// Random calls of all eight bridge functions from the main thread and two
// workers, while a third worker kills, freezes (SIGSTOP, then SIGCONT) and
// lets the extension be restarted (install does that) and keeps a viewer
// reading. Checked, round by round:
//   - every call returns and every getStatus promise settles (a watchdog
//     ends the whole process, and everything it started, on a hang);
//   - framesReceived + framesDropped equals the pushes since the run began:
//     starts and pushes take turns (pushes share a lock that a start takes
//     alone), so each start can be checked to leave the counters as they
//     were or at 0, and each round ends with them equal to the pushes since;
//   - every frame a viewer saw was one that was pushed, or black.
// Used by tests/e2e/bridgeChaos.test.js (short) and bench/e2e/chaos.bench.js (long).
const fs = require('node:fs');
const path = require('node:path');
const { Worker, isMainThread, workerData, parentPort } = require('node:worker_threads');
const { spawn } = require('node:child_process');

const root = path.resolve(__dirname, '..', '..');
const pattern = require(path.join(root, 'tools', 'testPattern.js'));
const { publishedPids, runs } = require(path.join(root, 'lib', 'simulator', 'extensionProcess.js'));

const { CONFIG, WIDTH, HEIGHT, FPS } = require(path.join(root, 'lib', 'videoFormat.js'));
const CALLERS = 3;  // the main thread and two workers
const NUMBERS_PER_CALLER = 4;  // pattern frames each caller pushes, in turn

// The shared words.
const LOCK = 0;          // pushes holding the lock, or -1 while a start holds it
const STARTS_WAITING = 1;
const EXPECTED = 2;      // framesReceived + framesDropped as the pushes and starts say
const ROUND = 3;         // the round the callers are asked to play
const QUIT = 4;
const DONE = 5;          // per caller: the last round it finished
const PROGRESS = 8;      // per caller: calls made
const CALLING = 11;      // per caller: the call it is in (index into OPERATIONS + 1)
const PUSHES = 14;       // per caller: pushes this round
const WATCHING = 17;     // 1 while a round runs
const KILLED = 18;       // the disturber's doings so far
const FROZEN = 19;
const WORDS = 20;

// The calls and how often each is picked.
const OPERATIONS = [
  ['pushFrame', 40], ['getStatus', 14], ['prepare', 8], ['start', 10], ['stop', 8], ['cleanup', 6],
  ['install', 3], ['uninstall', 1],
];
const TOTAL_WEIGHT = OPERATIONS.reduce((sum, [, weight]) => sum + weight, 0);

// A small deterministic generator, so a failing seed can be run again.
function generator(seed) {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state / 0x100000000;
  };
}

function pick(random) {
  let left = random() * TOTAL_WEIGHT;
  for (const [name, weight] of OPERATIONS) {
    left -= weight;
    if (left < 0) {
      return name;
    }
  }
  return OPERATIONS[0][0];
}

// Waits on a shared word for at most `ms` (Atomics.wait is allowed in Node's main thread too).
function pause(words, index, value, ms) {
  Atomics.wait(words, index, value, ms);
}

function takeForPush(words) {
  for (;;) {
    const held = Atomics.load(words, LOCK);
    if (held >= 0 && Atomics.load(words, STARTS_WAITING) === 0 &&
        Atomics.compareExchange(words, LOCK, held, held + 1) === held) {
      return;
    }
    pause(words, LOCK, held, 5);
  }
}

function giveBackFromPush(words) {
  Atomics.sub(words, LOCK, 1);
  Atomics.notify(words, LOCK);
}

function takeForStart(words) {
  Atomics.add(words, STARTS_WAITING, 1);
  while (Atomics.compareExchange(words, LOCK, 0, -1) !== 0) {
    pause(words, LOCK, Atomics.load(words, LOCK), 5);
  }
  Atomics.sub(words, STARTS_WAITING, 1);
}

function giveBackFromStart(words) {
  Atomics.store(words, LOCK, 0);
  Atomics.notify(words, LOCK);
}

const sum = (status) => status.framesReceived + status.framesDropped;

// Only errors that a call may report for a camera that is away, frozen or
// restarting: plain Errors. A TypeError or RangeError for these arguments is a fault.
function expected(error) {
  return error instanceof Error && !(error instanceof TypeError) && !(error instanceof RangeError);
}

// One caller's side: `calls` random calls per round, as long as rounds come.
async function playCaller({ words, id, seed, calls, bridge, failures }) {
  const random = generator(seed);
  const frames = [];
  for (let index = 0; index < NUMBERS_PER_CALLER; index += 1) {
    frames.push(pattern.drawPattern(1 + id * NUMBERS_PER_CALLER + index));
  }
  const outstanding = new Set();
  const track = (promise) => {
    const tracked = promise.then(() => {}, (error) => failures.push(`getStatus rejected: ${error.message}`))
      .finally(() => outstanding.delete(tracked));
    outstanding.add(tracked);
  };
  let nextFrame = 0;
  let round = 0;
  for (;;) {
    while (Atomics.load(words, ROUND) === round && !Atomics.load(words, QUIT)) {
      pause(words, ROUND, round, 50);
      await new Promise(setImmediate);  // settle what came back meanwhile
    }
    if (Atomics.load(words, QUIT)) {
      return;
    }
    round = Atomics.load(words, ROUND);
    Atomics.store(words, PUSHES + id, 0);
    for (let call = 0; call < calls; call += 1) {
      const name = pick(random);
      Atomics.store(words, CALLING + id, OPERATIONS.findIndex(([op]) => op === name) + 1);
      try {
        if (name === 'pushFrame') {
          takeForPush(words);
          try {
            bridge.pushFrame({ width: WIDTH, height: HEIGHT, fps: FPS, timestampUs: Date.now() * 1000,
              data: frames[nextFrame] });
          } finally {
            // Counted whether queued or dropped, thrown or not.
            Atomics.add(words, EXPECTED, 1);
            Atomics.add(words, PUSHES + id, 1);
            giveBackFromPush(words);
          }
          nextFrame = (nextFrame + 1) % frames.length;
        } else if (name === 'start') {
          takeForStart(words);
          try {
            const before = Atomics.load(words, EXPECTED);
            try {
              bridge.start(CONFIG);
            } catch (error) {
              if (!expected(error)) {
                throw error;
              }
            }
            const after = sum(await bridge.getStatus());
            if (after !== before && after !== 0) {
              failures.push(`a start left the counters at ${after}: ${before} pushes before it, so ${before} or 0`);
            }
            Atomics.store(words, EXPECTED, after);
          } finally {
            giveBackFromStart(words);
          }
        } else if (name === 'getStatus') {
          track(bridge.getStatus());
          if (outstanding.size >= 8) {
            await Promise.race(outstanding);
          }
        } else if (name === 'install' || name === 'uninstall') {
          const result = bridge[name]();
          if (typeof result?.ok !== 'boolean') {
            failures.push(`${name} returned ${JSON.stringify(result)}`);
          }
        } else if (name === 'prepare') {
          bridge.prepare(CONFIG);
        } else {
          bridge[name]();
        }
      } catch (error) {
        if (!expected(error)) {
          failures.push(`${name} threw ${error?.name}: ${error?.message}`);
        }
      }
      Atomics.store(words, CALLING + id, 0);
      Atomics.add(words, PROGRESS + id, 1);
      if (call % 16 === 15) {
        await new Promise(setImmediate);
      }
    }
    // Every promise of the round settles.
    const settled = await Promise.race([
      Promise.all([...outstanding]).then(() => true),
      new Promise((resolve) => setTimeout(resolve, 60000, false).unref()),
    ]);
    if (!settled) {
      failures.push(`${outstanding.size} getStatus promises never settled`);
    }
    Atomics.store(words, DONE + id, round);
    Atomics.notify(words, DONE + id);
  }
}

// The disturber: kills, freezes and thaws the extension, keeps a viewer
// reading, and watches for calls that never return.
async function playDisturber({ words, seed, runtimeDir, program, viewer, folder, hangMs }) {
  const random = generator(seed);
  const frozen = new Set();
  const viewers = [];
  let current = null;
  const write = (text) => fs.writeSync(2, `bridge chaos: ${text}\n`);
  const extensions = () => publishedPids(runtimeDir).filter((pid) => runs(pid, program));
  const signal = (pid, name) => {
    try {
      process.kill(pid, name);
      return true;
    } catch {
      return false;
    }
  };
  const startViewer = () => {
    const file = path.join(folder, `frames-${viewers.length}.txt`);
    const child = spawn(viewer, ['--json', '--check-pattern', '--wait-for-camera', '3600', '--frame-times', file],
      { stdio: ['ignore', 'pipe', 'ignore'] });
    const record = { child, file, text: '', exited: null };
    record.exited = new Promise((resolve) => child.once('exit', () => resolve()));
    child.stdout.on('data', (chunk) => {
      record.text += chunk;
      if (record.text.includes('"camera-lost"') && current === record) {
        current = null;
        child.kill('SIGTERM');
      }
    });
    child.once('exit', () => {
      if (current === record) {
        current = null;
      }
    });
    viewers.push(record);
    current = record;
  };
  const everythingStops = () => {
    for (const pid of frozen) {
      signal(pid, 'SIGCONT');
    }
    for (const record of viewers) {
      record.child.kill('SIGKILL');
    }
    for (const pid of extensions()) {
      signal(pid, 'SIGKILL');
    }
    // The process is about to be killed: nothing of the run may stay.
    fs.rmSync(runtimeDir, { recursive: true, force: true });
  };
  let lastProgress = [];
  let lastMoved = Date.now();
  let actions = { killed: 0, frozen: 0 };
  while (!Atomics.load(words, QUIT)) {
    await new Promise((resolve) => setTimeout(resolve, 10 + random() * 150));
    // The watchdog: some caller made no call for too long.
    const progress = Array.from({ length: CALLERS }, (_, id) => Atomics.load(words, PROGRESS + id));
    if (progress.some((count, id) => count !== lastProgress[id]) || !Atomics.load(words, WATCHING)) {
      lastProgress = progress;
      lastMoved = Date.now();
    } else if (Date.now() - lastMoved > hangMs) {
      const stuck = Array.from({ length: CALLERS }, (_, id) => Atomics.load(words, CALLING + id))
        .map((op, id) => (op ? `caller ${id} in ${OPERATIONS[op - 1][0]}` : null)).filter(Boolean);
      write(`FAILED: no call returned for ${hangMs / 1000} s (${stuck.join(', ') || 'callers waiting'}); ending`);
      everythingStops();
      process.kill(process.pid, 'SIGKILL');
    }
    if (!current) {
      startViewer();
    }
    const [pid] = extensions();
    const roll = random();
    if (pid && roll < 0.04) {
      signal(pid, 'SIGCONT');
      frozen.delete(pid);
      if (signal(pid, 'SIGKILL')) {
        actions.killed += 1;
        Atomics.add(words, KILLED, 1);
      }
    } else if (pid && roll < 0.12 && !frozen.has(pid)) {
      if (signal(pid, 'SIGSTOP')) {
        frozen.add(pid);
        actions.frozen += 1;
        Atomics.add(words, FROZEN, 1);
      }
    } else if (roll < 0.4) {
      for (const stopped of frozen) {
        signal(stopped, 'SIGCONT');
      }
      frozen.clear();
    }
  }
  for (const pid of frozen) {
    signal(pid, 'SIGCONT');
  }
  // What every viewer saw: each frame black or one that was pushed.
  const seen = { viewers: viewers.length, frames: 0, producer: 0, black: 0, strangers: [] };
  for (const record of viewers) {
    record.child.kill('SIGTERM');
    const timer = setTimeout(() => record.child.kill('SIGKILL'), 5000);
    await record.exited;
    clearTimeout(timer);
    const summary = record.text.split('\n').filter((line) => line.startsWith('{'))
      .map((line) => JSON.parse(line)).filter((event) => event.type === 'summary').at(-1);
    if (summary && (summary.total?.patternMismatches > 0 || summary.total?.malformed > 0)) {
      seen.strangers.push(`viewer ${record.file}: ${JSON.stringify(summary.total)}`);
    }
    const lines = fs.existsSync(record.file) ? fs.readFileSync(record.file, 'utf8').trim().split('\n') : [];
    for (const line of lines.filter(Boolean)) {
      const [kind, number] = line.split(' ');
      seen.frames += 1;
      if (kind === 'black') {
        seen.black += 1;
      } else if (kind === 'producer' && Number(number) >= 1 && Number(number) <= CALLERS * NUMBERS_PER_CALLER) {
        seen.producer += 1;
      } else {
        seen.strangers.push(line);
      }
    }
  }
  return { seen, actions };
}

if (!isMainThread) {
  const { role } = workerData;
  const words = new Int32Array(workerData.shared);
  if (role === 'caller') {
    const bridge = require(root);
    const failures = [];
    playCaller({ words, id: workerData.id, seed: workerData.seed, calls: workerData.calls, bridge, failures })
      .then(() => parentPort.postMessage({ failures }));
  } else {
    playDisturber({ words, ...workerData }).then((outcome) => parentPort.postMessage(outcome));
  }
}

// Runs `rounds` rounds of `calls` calls per caller, and more (up to
// `maxRounds`) until the extension has been killed and frozen at least as
// often as `atLeast` says; resolves with what was seen and the faults found
// (an empty `failures` is a pass).
async function runChaos({ rounds, calls, seed = 1, runtimeDir, program, viewer, hangMs = 60000, onRound,
  atLeast = { killed: 0, frozen: 0 }, maxRounds = rounds }) {
  const bridge = require(root);
  const shared = new SharedArrayBuffer(WORDS * 4);
  const words = new Int32Array(shared);
  const folder = fs.mkdtempSync(path.join(runtimeDir, 'chaos-'));
  const failures = [];
  const finished = (worker) => new Promise((resolve, reject) => {
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  const callers = [1, 2].map((id) => new Worker(__filename, {
    workerData: { role: 'caller', shared, id, seed: seed * 7 + id, calls },
  }));
  const callersDone = callers.map(finished);
  const disturber = new Worker(__filename, {
    workerData: { role: 'disturber', shared, seed: seed * 7 + 5, runtimeDir, program, viewer, folder, hangMs },
  });
  const disturberDone = finished(disturber);
  const mainDone = playCaller({ words, id: 0, seed: seed * 7, calls, bridge, failures });
  const figures = { rounds: 0, calls: 0, pushes: 0 };
  const enough = () => Atomics.load(words, KILLED) >= atLeast.killed && Atomics.load(words, FROZEN) >= atLeast.frozen;
  for (let round = 1; round <= rounds || (round <= maxRounds && !enough()); round += 1) {
    Atomics.store(words, WATCHING, 1);
    Atomics.store(words, ROUND, round);
    Atomics.notify(words, ROUND);
    // The main thread plays its part of the round in playCaller meanwhile.
    await new Promise((resolve) => {
      const check = () => {
        if (Array.from({ length: CALLERS }, (_, id) => Atomics.load(words, DONE + id)).every((done) => done === round)) {
          resolve();
        } else {
          setTimeout(check, 5);
        }
      };
      check();
    });
    Atomics.store(words, WATCHING, 0);
    const counted = sum(await bridge.getStatus());
    const pushes = Array.from({ length: CALLERS }, (_, id) => Atomics.load(words, PUSHES + id))
      .reduce((a, b) => a + b, 0);
    if (counted !== Atomics.load(words, EXPECTED)) {
      failures.push(`round ${round}: framesReceived + framesDropped = ${counted}, ` +
        `but ${Atomics.load(words, EXPECTED)} pushes since the run began`);
    }
    figures.rounds = round;
    figures.enough = enough();
    figures.calls += CALLERS * calls;
    figures.pushes += pushes;
    onRound?.({ round, ...figures });
  }
  Atomics.store(words, QUIT, 1);
  Atomics.notify(words, ROUND);
  await mainDone;
  for (const outcome of await Promise.all(callersDone)) {
    failures.push(...outcome.failures);
  }
  const { seen, actions } = await disturberDone;
  failures.push(...seen.strangers.map((line) => `a viewer saw a frame nobody pushed: ${line}`));
  bridge.cleanup();
  return { failures, figures: { ...figures, ...actions, seen } };
}

module.exports = { runChaos, OPERATIONS };
