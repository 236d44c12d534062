'use strict';
// install and uninstall: what they return, the "/Applications/" rule, the
// hand-over to the main queue, and every state word a request leads to as the
// status query reports it. The main queue is held, so each step of a request
// runs only when a test runs it.
const { test, before, after } = require('node:test');
const {
  assert, bridge, control, CONFIG, DEVICE_UID, CAMERA, EXTENSION_ID, TEXT, arrangeCamera, assertClosed, frame,
  useStatusBundle, install, uninstall, step, nextRequestIndex, statusWord, eventually,
} = require('./activation-support');

before(() => {
  useStatusBundle();
  control.holdMainQueue();
});
after(() => {
  control.runAllOnMainQueue();
  control.releaseMainQueue();
});

test('install and uninstall return { ok: true } at once and only hand the request to the main queue', async () => {
  for (const [call, kind] of [[install, 'activation'], [uninstall, 'deactivation']]) {
    const index = nextRequestIndex();
    control.scriptNextRequest([step.finish()]);
    const result = call();
    assert.deepEqual(result, { ok: true });
    assert.deepEqual(Object.keys(result), ['ok']);
    assert.equal(control.mainQueuePending(), 1, 'the submission waits for the main queue');
    assert.equal(nextRequestIndex(), index, 'nothing submitted yet');
    assert.equal(control.runAllOnMainQueue(), 2, 'the submission, then the finish');
    assert.deepEqual(control.submittedRequests()[index],
      { identifier: EXTENSION_ID, kind, replacementAnswers: [], finished: true });
  }
});

test('only a bundle under "/Applications/" may ask; any other gets ok false and the error state', async () => {
  const refused = ['/Users/me/Downloads/Kestro Live.app', '/applications/Kestro Live.app',
    '/ApplicationsX/Kestro Live.app', '/Applications', 'Applications/Kestro Live.app', ''];
  for (const bundlePath of refused) {
    for (const [call, message] of [[install, TEXT.notInApplicationsActivating],
      [uninstall, TEXT.notInApplicationsDisabling]]) {
      const result = call(bundlePath);
      assert.deepEqual(result, { ok: false, error: message }, bundlePath);
      assert.deepEqual(Object.keys(result), ['ok', 'error']);
      assert.equal(control.mainQueuePending(), 0, 'nothing handed over');
      assert.deepEqual(await statusWord(), { cameraStatus: 'error', reason: message });
    }
  }
  // A subfolder of "/Applications/" passes.
  const index = nextRequestIndex();
  control.scriptNextRequest([step.finish()]);
  assert.deepEqual(install('/Applications/Utilities/Kestro Live.app'), { ok: true });
  control.runAllOnMainQueue();
  assert.equal(nextRequestIndex(), index + 1);
  assert.deepEqual(await statusWord(), { cameraStatus: 'activation-completed', reason: TEXT.enabling });
});

// Each row: the call, the request's script, then the state after each step
// the main queue runs (the submission first).
const journeys = [
  ['activation approved', install, [step.approval(), step.finish(0)], [
    { cameraStatus: 'activation-requested', reason: TEXT.enabling },
    { cameraStatus: 'awaiting-user-approval', reason: TEXT.allow },
    { cameraStatus: 'activation-completed', reason: TEXT.enabling }]],
  ['activation after a reboot', install, [step.finish(1)], [
    { cameraStatus: 'activation-requested', reason: TEXT.enabling },
    { cameraStatus: 'restart-required', reason: TEXT.restartEnabling }]],
  ['activation with another result', install, [step.finish(7)], [
    { cameraStatus: 'activation-requested', reason: TEXT.enabling },
    { cameraStatus: 'activation-completed', reason: TEXT.enabling }]],
  ['deactivation approved', uninstall, [step.approval(), step.finish(0)], [
    { cameraStatus: 'deactivation-requested', reason: TEXT.disabling },
    { cameraStatus: 'deactivation-awaiting-user-approval', reason: TEXT.approveDisabling },
    { cameraStatus: 'deactivation-completed' }]],
  ['deactivation after a reboot', uninstall, [step.finish(1)], [
    { cameraStatus: 'deactivation-requested', reason: TEXT.disabling },
    { cameraStatus: 'restart-required', reason: TEXT.restartDisabling }]],
  ['activation refused with a description', install, [step.fail('The extension is not signed.')], [
    { cameraStatus: 'activation-requested', reason: TEXT.enabling },
    { cameraStatus: 'error', reason: 'The extension is not signed.' }]],
  ['activation refused without a description', install, [step.fail(null)], [
    { cameraStatus: 'activation-requested', reason: TEXT.enabling },
    { cameraStatus: 'error' }]],
  ['a failure after the finish changes nothing', install, [step.finish(0), step.fail('late'), step.finish(1)], [
    { cameraStatus: 'activation-requested', reason: TEXT.enabling },
    { cameraStatus: 'activation-completed', reason: TEXT.enabling },
    { cameraStatus: 'activation-completed', reason: TEXT.enabling },
    { cameraStatus: 'activation-completed', reason: TEXT.enabling }]],
  // The delegate cancels a replacement that would not be newer: the request
  // fails "request canceled" at once; an installed extension as new as the
  // bundled one serves, so the activation completes.
  ['install over the same version', install, [step.replacement('2', '2'), step.finish(1)], [
    { cameraStatus: 'activation-requested', reason: TEXT.enabling },
    { cameraStatus: 'activation-completed', reason: TEXT.enabling },
    { cameraStatus: 'activation-completed', reason: TEXT.enabling }]],
  ['install over a newer version', install, [step.replacement('1.10', '1.9')], [
    { cameraStatus: 'activation-requested', reason: TEXT.enabling },
    { cameraStatus: 'activation-completed', reason: TEXT.enabling }]],
  ['install over an extension of no known version', install, [step.replacement(null, '2')], [
    { cameraStatus: 'activation-requested', reason: TEXT.enabling },
    { cameraStatus: 'error', reason: `The request to replace the active system extension "${EXTENSION_ID}" was canceled.` }]],
  ['a replacement, then another failure', install, [step.replacement('1.9', '1.10'), step.fail('denied')], [
    { cameraStatus: 'activation-requested', reason: TEXT.enabling },
    { cameraStatus: 'activation-requested', reason: TEXT.enabling },
    { cameraStatus: 'error', reason: 'denied' }]],
  // The bridge let go of the delegate when its request completed.
  ['an approval after the failure reaches no delegate', install, [step.fail('denied'), step.approval()], [
    { cameraStatus: 'activation-requested', reason: TEXT.enabling },
    { cameraStatus: 'error', reason: 'denied' },
    { cameraStatus: 'error', reason: 'denied' }]],
];

for (const [name, call, script, states] of journeys) {
  test(`state words: ${name}`, async () => {
    const index = nextRequestIndex();
    control.scriptNextRequest(script);
    assert.deepEqual(call(), { ok: true });
    for (const expected of states) {
      assert.equal(control.runOneOnMainQueue(), true);
      assert.deepEqual(await statusWord(), expected);
    }
    assert.equal(control.mainQueuePending(), 0);
    assert.equal(control.submittedRequests()[index].finished, true);
    // Not pending any more: the next request is submitted.
    control.scriptNextRequest([step.finish()]);
    install();
    control.runAllOnMainQueue();
    assert.equal(nextRequestIndex(), index + 2);
  });
}

test('replacement: only an installed version that sorts numerically before the bundled one is replaced', () => {
  const questions = [['1.9', '1.10', 'replace'], ['1.10', '1.9', 'cancel'], ['2', '2', 'cancel'], ['3', '2', 'cancel'],
    ['1.2.9', '1.2.10', 'replace'], [null, '1.10', 'cancel'], ['1.9', null, 'cancel']];
  for (const call of [install, uninstall]) {
    for (const [from, to, answer] of questions) {
      const index = nextRequestIndex();
      // A cancel fails the request at once: the second question is never asked.
      control.scriptNextRequest([step.replacement(from, to), step.replacement(from, to), step.finish()]);
      call();
      control.runAllOnMainQueue();
      const request = control.submittedRequests()[index];
      assert.deepEqual(request.replacementAnswers, answer === 'cancel' ? [answer] : [answer, answer], `${from} -> ${to}`);
      assert.equal(request.finished, true);
    }
  }
});

test('two installs in a row submit one request; the state follows it alone', async () => {
  const index = nextRequestIndex();
  control.scriptNextRequest([step.approval(), step.finish()]);
  control.scriptNextRequest([step.fail('a second request was submitted')]);
  assert.deepEqual(install(), { ok: true });
  assert.deepEqual(install(), { ok: true });
  control.runAllOnMainQueue();
  assert.equal(nextRequestIndex(), index + 1);
  assert.equal(control.scriptedRequests(), 1);
  assert.deepEqual(await statusWord(), { cameraStatus: 'activation-completed', reason: TEXT.enabling });
  control.resetSystemExtensions();
});

test('uninstall while an activation awaits approval closes the sink and drops the deactivation', async () => {
  const camera = arrangeCamera({ consumer: 'stalled' });
  bridge.start(CONFIG);
  bridge.pushFrame(frame());
  const index = nextRequestIndex();
  control.scriptNextRequest([step.approval()]);
  install();
  control.runAllOnMainQueue();
  assert.deepEqual(await statusWord(), { cameraStatus: 'awaiting-user-approval', reason: TEXT.allow });

  assert.deepEqual(uninstall(), { ok: true });
  assertClosed(camera);
  assert.equal(control.queueCount(camera.sink), 0, 'the queued frame was drained');
  control.runAllOnMainQueue();
  assert.equal(nextRequestIndex(), index + 1, 'no deactivation was submitted');
  const status = await bridge.getStatus();
  assert.equal(status.cameraStatus, 'awaiting-user-approval');
  assert.equal(status.producerRunning, false);
  assert.equal(status.queueCapacity, 0);

  // Still pending: a refused call sets the error but the request completes as before.
  assert.equal(install('/tmp/Kestro Live.app').ok, false);
  assert.equal((await statusWord()).cameraStatus, 'error');
  assert.equal(control.continueRequest(index, [step.finish()]), true);
  control.runAllOnMainQueue();
  assert.deepEqual(await statusWord(), { cameraStatus: 'activation-completed', reason: TEXT.enabling });
});

test('uninstall from outside "/Applications/" leaves the sink as it is', () => {
  const camera = arrangeCamera();
  bridge.start(CONFIG);
  assert.equal(uninstall('/Users/me/Kestro Live.app').ok, false);
  assert.equal(control.streamStarted(camera.sink), true);
  assert.equal(control.callbackRegistered(camera.sink), true);
  bridge.cleanup();
});

test('while the camera is listed the word is "active" and no activation reason shows; a message still does', async () => {
  control.addCaptureDevice(CAMERA, DEVICE_UID);
  try {
    control.scriptNextRequest([step.approval(), step.finish()]);
    uninstall();
    control.runOneOnMainQueue();
    assert.deepEqual(await statusWord(), { cameraStatus: 'active' }, 'deactivation-requested underneath');
    control.runOneOnMainQueue();
    assert.deepEqual(await statusWord(), { cameraStatus: 'active' }, 'awaiting approval underneath');
    control.runOneOnMainQueue();
    install('/Users/me/Kestro Live.app');
    assert.deepEqual(await statusWord(), { cameraStatus: 'active', reason: TEXT.notInApplicationsActivating });
  } finally {
    control.clearCaptureDevices();
  }
});

test('served by the main queue\'s own thread, a request runs to its end without the test stepping it', async () => {
  control.releaseMainQueue();
  try {
    const index = nextRequestIndex();
    control.scriptNextRequest([step.replacement('1', '2'), step.approval(), step.finish(1)]);
    install();
    await eventually(async () => (await bridge.getStatus()).cameraStatus === 'restart-required', 'the restart word');
    assert.deepEqual(await statusWord(), { cameraStatus: 'restart-required', reason: TEXT.restartEnabling });
    assert.deepEqual(control.submittedRequests()[index].replacementAnswers, ['replace']);
  } finally {
    control.holdMainQueue();
  }
});
