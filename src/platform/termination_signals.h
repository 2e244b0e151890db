// Termination signals seen by the journal: recorded before they take effect.
#pragma once

namespace vantix::platform {

// Called on a thread of its own when a watched signal arrives, with the
// signal's name ("SIGTERM", "SIGINT", "SIGHUP"). Returns true when the
// process goes on (the signal is to be ignored), false when it is to end:
// the process then ends by that same signal, as it would have unwatched.
using TerminationHandler = bool (*)(void* context, const char* name);

// Blocks SIGTERM, SIGINT and SIGHUP, except those the process inherited
// ignored (they stay ignored), so that one arriving waits for the watcher.
// Call before any other thread is started. Returns false when nothing could
// be blocked (and nothing changed); on a platform without such signals,
// always false.
bool block_termination_signals() noexcept;

// Starts the thread that takes the signals blocked above, one at a time,
// and hands each to `handler` (those that arrived meanwhile first). Starting
// a thread costs a few hundred microseconds on a small machine, so a caller
// may put it off while nothing can keep the process waiting. Returns false
// when the thread cannot be started: the signals are then unblocked and act
// as they would have unwatched.
bool watch_blocked_signals(TerminationHandler handler, void* context) noexcept;

}  // namespace vantix::platform
