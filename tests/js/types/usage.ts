// Compiles only if the declarations fit the way the application calls the bridge.
import * as bridge from '../../../index';
import type { ActivationResult, CameraConfig, CameraFrame, CameraStatus } from '../../../index';

const config: CameraConfig = { width: 1280, height: 720, fps: 30, pixelFormat: 'bgra' };
bridge.prepare(config);
bridge.start(config);
const frame: CameraFrame = { width: 1280, height: 720, fps: 30, timestampUs: 0, data: new ArrayBuffer(3686400) };
const pushed: void = bridge.pushFrame(frame);
bridge.stop();
bridge.cleanup();

function describe(status: CameraStatus, result: ActivationResult): string {
  return `${status.cameraStatus} ${status.reason ?? ''} ${result.ok ? '' : result.error}`;
}
const installed: ActivationResult = bridge.install();
const removed: ActivationResult = bridge.uninstall();
const status: Promise<CameraStatus> = bridge.getStatus();
void status.then((s) => describe(s, installed.ok ? removed : installed));

// @ts-expect-error the frame's data is an ArrayBuffer, not a view
bridge.pushFrame({ ...frame, data: new Uint8Array(4) });
// @ts-expect-error timestampUs is required
bridge.pushFrame({ width: 1280, height: 720, fps: 30, data: frame.data });
// @ts-expect-error prepare takes one configuration
bridge.prepare();
// @ts-expect-error the status is a promise
const notAwaited: CameraStatus = bridge.getStatus();
if (installed.ok) {
  // @ts-expect-error a successful result has no error
  void installed.error;
}

export { describe, pushed, notAwaited };
