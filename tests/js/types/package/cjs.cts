// The package name through require resolves to the CommonJS types.
import camera = require('kestro-camera-bridge');

const result: { ok: boolean } = camera.install();
void result;
// @ts-expect-error install takes no configuration
camera.install({});
