// ES module entry: the same addon as the CommonJS entry, with named exports.
import camera from './index.js';

export const { getStatus, install, uninstall, prepare, start, pushFrame, stop, cleanup } = camera;
export default camera;
