// What the atlas sees of a client besides its own API: the processes it
// spawns and what it prints on the console. Imported before any client, so
// that every spawn goes through the watch.
//
// Every client starts the server through child_process.spawn (directly or
// through cross-spawn, which looks it up on each call), so replacing that
// function on the module object, and syncing the ES module view of it,
// shows each ChildProcess to the atlas: its pid, its end, its stderr. A case
// starts its server from a path of its own (a link to the companion), which
// tells the watch which case a spawn belongs to.
//
// A client that logs through console (the v2 SDK's default logger does) is
// heard through console itself: the call is credited to the case in whose
// asynchronous context it happens, and kept off the test's output.
import { AsyncLocalStorage } from 'node:async_hooks';
import childProcess from 'node:child_process';
import { syncBuiltinESMExports } from 'node:module';
import { format } from 'node:util';

// The atlas runs many clients side by side in one process, and some add
// listeners for process signals per client: more than node's default of ten
// would be reported as a leak.
process.setMaxListeners(100);

const watchers = new Map(); // command path -> (child, args) => void
const originalSpawn = childProcess.spawn;

childProcess.spawn = function spawn(command, args, options) {
  const child = originalSpawn.call(this, command, args, options);
  const watcher = watchers.get(command);
  if (watcher !== undefined) watcher(child, Array.isArray(args) ? args : []);
  return child;
};
syncBuiltinESMExports();

// Calls `watcher(child, args)` for every process spawned from `command`
// until the returned function is called.
export function watchSpawns(command, watcher) {
  watchers.set(command, watcher);
  return () => watchers.delete(command);
}

// The case a piece of client code runs for, as far as asynchronous context
// carries it.
export const caseContext = new AsyncLocalStorage();

for (const level of ['debug', 'info', 'log', 'warn', 'error']) {
  const original = console[level].bind(console);
  console[level] = (...args) => {
    const session = caseContext.getStore();
    if (session === undefined) original(...args);
    else session.console(level, format(...args));
  };
}
