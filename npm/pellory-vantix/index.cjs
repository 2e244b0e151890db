'use strict';
// The executables' paths, for test suites that start the server themselves
// (and so skip the launcher and its node start-up), and the reading of the
// journals that pellory_vantix_faults --journal writes.
const { EXECUTABLES, executablePath } = require('./lib/executables.cjs');
const { JournalError, readJournal } = require('./lib/journal.cjs');
const { assertClientChecks, clientChecks } = require('./lib/checks.cjs');

/** Absolute path of the pellory_vantix executable for this platform. */
function serverPath() {
  return executablePath(EXECUTABLES.serverPath);
}

/** Absolute path of the pellory_vantix_faults executable for this platform. */
function faultsServerPath() {
  return executablePath(EXECUTABLES.faultsServerPath);
}

/** Absolute path of the pellory_vantix_report executable for this platform. */
function reportPath() {
  return executablePath(EXECUTABLES.reportPath);
}

/** Absolute path of the pellory_vantix_conform executable for this platform. */
function conformPath() {
  return executablePath(EXECUTABLES.conformPath);
}

module.exports = {
  serverPath,
  faultsServerPath,
  reportPath,
  conformPath,
  readJournal,
  clientChecks,
  assertClientChecks,
  JournalError,
};
