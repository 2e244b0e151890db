'use strict';
// The executables' paths, for test suites that start the server themselves
// (and so skip the launcher and its node start-up).
const { EXECUTABLES, executablePath } = require('./lib/executables.cjs');

/** Absolute path of the pellory_vantix executable for this platform. */
function serverPath() {
  return executablePath(EXECUTABLES.serverPath);
}

/** Absolute path of the pellory_vantix_faults executable for this platform. */
function faultsServerPath() {
  return executablePath(EXECUTABLES.faultsServerPath);
}

module.exports = { serverPath, faultsServerPath };
