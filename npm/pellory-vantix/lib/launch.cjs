'use strict';
// Runs one of the native executables in place of this launcher, as closely as
// a node process can: the same arguments, the same standard streams (the
// child inherits the descriptors themselves, nothing is piped through node),
// the same environment, and the same end. An exit status is passed on as it
// is; a death by signal is passed on by dying of the same signal, so the
// launcher's parent sees what it would have seen without the launcher.
//
// Only what node has loaded before any user code is required here, so the
// launcher costs node's own start-up and little more.
const { spawn } = require('node:child_process');
const { constants } = require('node:os');
const { executablePath } = require('./executables.cjs');

// Signals that the launcher passes on to the child while it waits. Without a
// listener node would die of them itself and leave the child running; with
// one it stays, and its end follows the child's.
const FORWARDED_SIGNALS = ['SIGHUP', 'SIGINT', 'SIGQUIT', 'SIGTERM', 'SIGUSR2'];

// Signals a node process cannot die of when it sends them to itself: node
// ignores SIGPIPE, and SIGUSR1 starts its inspector.
const SIGNALS_NODE_SURVIVES = new Set(['SIGPIPE', 'SIGUSR1']);

// Shell conventions for a command that cannot be run.
const STATUS_NOT_FOUND = 127;
const STATUS_NOT_EXECUTABLE = 126;

function fail(message, status) {
  process.stderr.write(`${message}\n`);
  process.exitCode = status;
}

// Ends this process the way the child ended by `signal`. The exit status is
// set first to 128 + the signal's number, what a shell reports for such a
// child: it is the status when the signal cannot end node (see above), or
// when the platform has no signals to raise.
function dieOfSignal(signal) {
  process.exitCode = 128 + (constants.signals[signal] ?? 0);
  if (process.platform !== 'win32' && !SIGNALS_NODE_SURVIVES.has(signal)) {
    process.kill(process.pid, signal);
  }
}

// Listens for the forwarded signals and passes each on to the child that
// `childOf()` returns. The listeners go in before the child is started: a
// signal that comes while it starts is handled once it has (listeners run
// from the event loop), never by node's default of dying without the child.
function forwardSignals(childOf) {
  // On Windows a console's Ctrl+C and Ctrl+Break reach the child on their
  // own, and child.kill() would terminate it instead of signalling it: there
  // the listeners only keep the launcher alive until the child has ended.
  const forward = process.platform === 'win32' ? () => {} : (signal) => childOf().kill(signal);
  for (const signal of FORWARDED_SIGNALS) process.on(signal, forward);
  return () => {
    for (const signal of FORWARDED_SIGNALS) process.off(signal, forward);
  };
}

// Starts executable `name` (see executables.cjs) with this process's
// arguments and ends this process as the child ends.
function launch(name) {
  let file;
  try {
    file = executablePath(name);
  } catch (error) {
    fail(error.message, STATUS_NOT_FOUND);
    return;
  }
  let child;
  const stopForwarding = forwardSignals(() => child);
  child = spawn(file, process.argv.slice(2), { stdio: 'inherit' });
  child.on('error', (error) => {
    stopForwarding();
    const status = error.code === 'ENOENT' ? STATUS_NOT_FOUND : STATUS_NOT_EXECUTABLE;
    fail(`pellory-vantix: cannot start ${file}: ${error.message}`, status);
  });
  child.on('exit', (code, signal) => {
    stopForwarding();
    if (signal !== null) {
      dieOfSignal(signal);
    } else {
      process.exitCode = code;
    }
  });
}

module.exports = { launch };
