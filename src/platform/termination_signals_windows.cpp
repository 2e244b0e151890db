#include "platform/termination_signals.h"

namespace vantix::platform {

// A Windows process is ended with TerminateProcess, which nothing can see
// coming: there is nothing to record, and the journal then ends without an
// exit event, as it does after SIGKILL elsewhere.
bool block_termination_signals() noexcept { return false; }
bool watch_blocked_signals(TerminationHandler, void*) noexcept { return false; }

}  // namespace vantix::platform
