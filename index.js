'use strict';
// The Kestro Camera bridge: the addon of this package's build (or of
// KESTRO_BUILD_DIR), else the prebuilt binary for this platform.
module.exports = require(require('./lib/binaries.js').addonPath());
