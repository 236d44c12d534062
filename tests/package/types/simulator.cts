// The simulator through require.
import simulator = require('kestro-camera-bridge/simulator');

async function main(): Promise<void> {
  const camera = await simulator.startCamera({ activate: true });
  const pid: number | null = camera.pid;
  void pid;
  const ended: string = await camera.ended;
  void ended;
  await camera.stop();
  // @ts-expect-error there is no such option
  await simulator.startCamera({ fps: 60 });
}
void main;
