'use strict';
// Property: whatever JavaScript passes to prepare, start and pushFrame, in any
// producer state, the call returns undefined or throws a TypeError, RangeError
// or Error with one of the specified messages; nothing crashes or leaks; and
// every pushFrame call past the argument checks is counted once, received or
// dropped.
const { test } = require('node:test');
const fc = require('fast-check');
const {
  assert, bridge, control, CONFIG, FRAME_BYTES, CAMERA, arrangeCamera, frame, assertNoFrameObjects, frameObjectCounts,
} = require('./support');

const TYPE_ERRORS = new Set([
  'Expected one configuration object.',
  'Camera configuration is incomplete.',
  'Frame is missing width, height, fps, timestampUs, or data.',
  'Frame data must be an ArrayBuffer.',
]);
const RANGE_ERRORS = new Set([`${CAMERA} requires 1280x720 BGRA at 30 fps.`, 'Frame must be 1280x720 BGRA at 30 fps.']);
const ERRORS = new Set([
  `${CAMERA} is not available. Enable its Camera Extension first.`,
  `${CAMERA} exposes no CoreMediaIO streams.`,
  `${CAMERA} does not expose its named host input stream.`,
  `${CAMERA} returned no host input queue.`,
  'CoreMediaIO returned an invalid object list.',
  'CoreMediaIO returned malformed object-list data.',
  `${CAMERA} frame creation failed in CVPixelBufferCreate.`,
  `${CAMERA} frame locking failed in CVPixelBufferLockBaseAddress.`,
  `${CAMERA} created an invalid BGRA pixel buffer.`,
]);
const STATUS_ERROR = new RegExp(
  '^(CMIOObjectGetPropertyDataSize|CMIOObjectGetPropertyData|CMIOStreamCopyBufferQueue|CMIODeviceStartStream|' +
    'CMVideoFormatDescriptionCreateForImageBuffer|CMSampleBufferCreateReadyWithImageBuffer|CMSimpleQueueEnqueue)' +
    " failed \\(OSStatus -?\\d+(, '[\\x20-\\x7e]{4}')?\\)\\." +
    '( device=\\d+ stream=\\d+( queue=null| count=-?\\d+ capacity=-?\\d+))?$',
);

function checkThrown(error) {
  if (error?.constructor === TypeError) {
    assert.ok(TYPE_ERRORS.has(error.message), `TypeError: ${error.message}`);
  } else if (error?.constructor === RangeError) {
    assert.ok(RANGE_ERRORS.has(error.message), `RangeError: ${error.message}`);
  } else if (error?.constructor === Error) {
    assert.ok(ERRORS.has(error.message) || STATUS_ERROR.test(error.message), `Error: ${error.message}`);
  } else {
    assert.fail(`unexpected throw: ${String(error)}`);
  }
  assert.equal(error.code, undefined);
}

const rightSize = new ArrayBuffer(FRAME_BYTES);
const oversize = new ArrayBuffer(FRAME_BYTES + 1);

// The arbitraries describe values in printable form; build() makes the real
// thing (buffers, getters, Proxies) at call time, so a counterexample can be shown.
const DATA_KINDS = ['right', 'oversize', 'empty', 'detached', 'shared', 'sharedFull', 'u8', 'buffer', 'dataview', 'f64'];
function buildData(kind) {
  switch (kind) {
    case 'right': return rightSize;
    case 'oversize': return oversize;
    case 'empty': return new ArrayBuffer(0);
    case 'detached': { const b = new ArrayBuffer(8); structuredClone(b, { transfer: [b] }); return b; }
    case 'shared': return new SharedArrayBuffer(16);
    case 'sharedFull': return new SharedArrayBuffer(FRAME_BYTES);
    case 'u8': return new Uint8Array(rightSize);
    case 'buffer': return Buffer.from(rightSize);
    case 'dataview': return new DataView(rightSize);
    default: return new Float64Array(4);
  }
}

const numberish = fc.oneof(
  fc.constantFrom(1280, 720, 30, 1280.5, 719.9, -1280, 2 ** 32 + 1280, 2 ** 32 + 30, 2 ** 53, -0, NaN, Infinity),
  fc.integer(),
  fc.double(),
  fc.bigInt(),
  fc.string({ maxLength: 6 }),
  fc.constantFrom(null, undefined, true, {}, [1280]),
);

const data = fc.oneof(
  fc.constantFrom(...DATA_KINDS).map((kind) => ({ data: kind })),
  fc.jsonValue({ maxDepth: 1 }),
);

const fields = {
  width: fc.oneof(fc.constant(1280), numberish),
  height: fc.oneof(fc.constant(720), numberish),
  fps: fc.oneof(fc.constant(30), numberish),
  pixelFormat: fc.oneof(fc.constantFrom('bgra', 'BGRA', 'bGrA8', 'rgba', '', 'bgra\u0000'), fc.string(), numberish),
  timestampUs: fc.oneof(fc.constant(0), numberish),
  data,
};

const DRESSES = ['plain', 'getter', 'proxyGet', 'proxyHas', 'inherited', 'frozen'];
const dressed = fc.record({
  object: fc.record(fields, { requiredKeys: [] }),
  dress: fc.constantFrom(...DRESSES),
  key: fc.constantFrom(...Object.keys(fields)),
}).map((described) => ({ dressed: described }));

function buildObject({ object, dress, key }) {
  const built = {};
  for (const [name, value] of Object.entries(object)) {
    built[name] = name === 'data' ? build(value) : value;
  }
  switch (dress) {
    case 'getter':
      Object.defineProperty(built, key, { get() { throw new Error('getter'); }, enumerable: true });
      return built;
    case 'proxyGet':
      return new Proxy(built, { get(t, k) { if (k === key) throw new TypeError('trap'); return t[k]; } });
    case 'proxyHas':
      return new Proxy(built, { has(t, k) { if (k === key) throw 'not even an error'; return k in t; } });
    case 'inherited':
      return Object.create(built);
    case 'frozen':
      return Object.freeze(built);
    default:
      return built;
  }
}

function build(value) {
  if (value && typeof value === 'object' && !Array.isArray(value)) {
    if (typeof value.data === 'string' && DATA_KINDS.includes(value.data) && Object.keys(value).length === 1) {
      return buildData(value.data);
    }
    if (value.dressed) return buildObject(value.dressed);
    if (value.valid === 'config') return { ...CONFIG };
    if (value.valid === 'frame') return frame({ data: rightSize });
  }
  return value;
}

const valid = fc.constantFrom({ valid: 'config' }, { valid: 'frame' });
const argument = fc.oneof({ weight: 6, arbitrary: dressed }, { weight: 2, arbitrary: valid },
  { weight: 1, arbitrary: fc.anything({ maxDepth: 2 }) }, { weight: 1, arbitrary: data });
const args = fc.oneof({ weight: 8, arbitrary: fc.tuple(argument) }, { weight: 1, arbitrary: fc.constant([]) },
  { weight: 1, arbitrary: fc.tuple(argument, argument) });

const FAULTS = ['CMIODeviceStartStream', 'CVPixelBufferCreate', 'CVPixelBufferLockBaseAddress', 'CMSimpleQueueEnqueue',
  'CMIOObjectGetPropertyData', 'CMIOStreamCopyBufferQueue', 'CMSampleBufferCreateReadyWithImageBuffer'];
const action = fc.oneof(
  { weight: 12, arbitrary: fc.tuple(fc.constantFrom('prepare', 'start', 'pushFrame'), args).map(([fn, a]) => ({ fn, a })) },
  { weight: 1, arbitrary: fc.constantFrom('stop', 'cleanup', 'validStart', 'take', 'atOnce', 'stalled').map((op) => ({ op })) },
  // A fault with status 0 fakes success; for the enqueue that would lose the
  // sample inside the stand-in itself, so it is left out there.
  { weight: 1, arbitrary: fc.tuple(fc.constantFrom(...FAULTS), fc.integer({ min: -70000, max: 70000 }))
    .filter(([name, status]) => status !== 0 || name !== 'CMSimpleQueueEnqueue')
    .map(([name, status]) => ({ fault: name, status })) },
);

const initialStates = ['noDevice', 'closed', 'open', 'running', 'runningStalled', 'inFlight'];

let calls = 0;
// pushFrame calls past the argument checks (those that throw no TypeError)
// since the counters were last reset by a start that started the stream.
let counted = 0;
let sinceReset = false;
function call(fn, a) {
  calls += 1;
  const startsBefore = control.callCount('CMIODeviceStartStream');
  let thrown;
  try {
    assert.equal(bridge[fn](...a.map(build)), undefined);
  } catch (error) {
    if (error instanceof assert.AssertionError) throw error;
    checkThrown(error);
    thrown = error;
  }
  if (fn === 'pushFrame' && thrown?.constructor !== TypeError) counted += 1;
  if (fn === 'start' && !thrown && control.callCount('CMIODeviceStartStream') > startsBefore) {
    counted = 0;
    sinceReset = true;
  }
}

async function frameCounters() {
  const { framesReceived, framesDropped } = await bridge.getStatus();
  return framesReceived + framesDropped;
}

function arrange(state) {
  const camera = arrangeCamera({ consumer: state === 'running' ? 'atOnce' : 'onDemand' });
  if (state === 'noDevice') control.removeDevice(camera.device);
  if (state === 'open') bridge.prepare(CONFIG);
  if (state.startsWith('running') || state === 'inFlight') bridge.start(CONFIG);
  if (state === 'runningStalled') control.setConsumerMode(camera.sink, 'stalled');
  if (state === 'inFlight') bridge.pushFrame(frame({ data: rightSize }));
  return camera;
}

test('bad input never crashes, only ever throws the specified errors, and every frame is counted', async () => {
  await fc.assert(
    fc.asyncProperty(fc.constantFrom(...initialStates), fc.array(action, { minLength: 30, maxLength: 60, size: "max" }), async (state, actions) => {
      const baseline = frameObjectCounts();
      const camera = arrange(state);
      const before = await frameCounters();
      counted = 0;
      sinceReset = false;
      for (const step of actions) {
        if (step.fn) {
          call(step.fn, step.a);
        } else if (step.fault) {
          control.failCall(step.fault, step.status, 1);
        } else if (step.op === 'stop' || step.op === 'cleanup') {
          call(step.op, []);
        } else if (step.op === 'validStart') {
          call('start', [{ ...CONFIG }]);
        } else if (step.op === 'take') {
          control.takeOne(camera.sink);
        } else {
          control.setConsumerMode(camera.sink, step.op);
        }
      }
      control.clearAllFaults();
      bridge.cleanup();
      assert.equal(await frameCounters(), (sinceReset ? 0 : before) + counted, 'framesReceived + framesDropped');
      // Per run, so that a leak shows in the run that made it.
      assertNoFrameObjects(baseline);
    }),
    { numRuns: 3500 },
  );
  assert.ok(calls >= 100000, `only ${calls} calls`);
});
