// A deadline for one run: when it passes, the server's process group is
// killed, so that a server that hangs fails its run instead of the benchmark.
#pragma once

#include <sys/types.h>

namespace vantix::bench {

// Installs the SIGALRM handler (without SA_RESTART, so a blocked read or
// write returns EINTR). Called once at start.
void install_watchdog();

// Kills the process group `group` after `seconds` unless disarmed first.
void arm_watchdog(pid_t group, unsigned seconds);

void disarm_watchdog();

// Whether the deadline passed since the last arm_watchdog.
bool watchdog_fired();

}  // namespace vantix::bench
