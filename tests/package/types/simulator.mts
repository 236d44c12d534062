// The simulator through the package's own name, from an ES module.
import { startCamera, APP_PATH, FRAME_BYTES, type CameraFrame } from 'kestro-camera-bridge/simulator';

const camera = await startCamera({ appPath: APP_PATH });
const env: { KESTRO_STANDIN_RUNTIME_DIR: string; KESTRO_STANDIN_MAIN_BUNDLE: string } = camera.env;
void env;
const reader = await camera.openReader({ maxQueued: 10 });
const frame: CameraFrame = await reader.read({ timeoutMs: 1000 });
const kind: 'black' | 'producer' = frame.kind;
const pts: bigint | null = frame.presentationTimeNs;
const same: boolean = frame.data.length === FRAME_BYTES;
void kind;
void pts;
void same;
for await (const next of reader) {
  void next.receivedTimeNs;
}
await reader.close();
await camera.stop();
// @ts-expect-error the options are an object
await startCamera('fast');
// @ts-expect-error frames are read-only in kind
const wrong: 'white' = frame.kind;
void wrong;
