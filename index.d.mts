// Types of the ES module entry: the same functions, also as the default export.
import * as camera from './index.js';

export * from './index.js';
export default camera;
