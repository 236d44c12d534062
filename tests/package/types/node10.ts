// The package's types under node10 resolution ("module": "commonjs"), which
// reads no "exports": the simulator through typesVersions, the bridge through
// "types". Compiled inside an application that installed the package.
import { startCamera, FRAME_BYTES } from 'kestro-camera-bridge/simulator';
import * as bridge from 'kestro-camera-bridge';

async function main(): Promise<void> {
  const camera = await startCamera({ activate: true });
  const reader = await camera.openReader();
  const frame = await reader.read();
  const whole: boolean = frame.data.length === FRAME_BYTES;
  void whole;
  const status = await bridge.getStatus();
  const active: boolean = status.cameraStatus === 'active';
  void active;
  await camera.stop();
  // @ts-expect-error there is no such option
  await startCamera({ fps: 60 });
  // @ts-expect-error there is no such call
  bridge.restart();
}
void main;
