// Termination signals seen by the journal: recorded before they take effect.
#pragma once

namespace vantix::platform {

// Called on a thread of its own when a watched signal arrives, with the
// signal's name ("SIGTERM", "SIGINT", "SIGHUP"). Returns true when the
// process goes on (the signal is to be ignored), false when it is to end:
// the process then ends by that same signal, as it would have unwatched.
using TerminationHandler = bool (*)(void* context, const char* name);

// Watches SIGTERM, SIGINT and SIGHUP, except those the process inherited
// ignored (they stay ignored). Call before any other thread is started.
// Returns false when nothing could be watched (and nothing changed); on a
// platform without such signals, always false.
bool watch_termination_signals(TerminationHandler handler, void* context) noexcept;

}  // namespace vantix::platform
