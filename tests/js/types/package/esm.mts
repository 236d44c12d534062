// The package name as an ES module resolves to types: named and default exports.
import camera, { getStatus, pushFrame, type CameraStatus } from 'kestro-camera-bridge';

const status: Promise<CameraStatus> = getStatus();
void status;
pushFrame({ width: 1280, height: 720, fps: 30, timestampUs: 0, data: new ArrayBuffer(3686400) });
const same: typeof pushFrame = camera.pushFrame;
void same;
// @ts-expect-error there is no such export
import { pushFrames } from 'kestro-camera-bridge';
void pushFrames;
