'use strict';

// Loads the native add-on built by CMake into build/Release (the client
// library it loads sits beside it). VARENTA_BUILD_DIR points at another
// build tree, as the test suites do for their own build.

const path = require('path');
const { newError } = require('./errors');

const buildDir = process.env.VARENTA_BUILD_DIR || path.join(__dirname, '..', 'build');
const addonPath = path.join(buildDir, 'Release', 'varentadb.node');

function loadAddon() {
  try {
    return require(addonPath);
  } catch (cause) {
    const err = newError('NJS-045', process.version);
    err.message += ` (${addonPath}: ${cause.message}); build it with "npm run build"`;
    err.cause = cause;
    throw err;
  }
}

module.exports = { loadAddon, addonPath };
