// What /proc tells about a running child.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string_view>

namespace vantix::test {

// A field of /proc/<pid>/status given in kB ("VmRSS", "VmHWM", ...), in
// KiB, or nothing when it cannot be read.
std::optional<long> status_kib(pid_t pid, std::string_view field);

// Resident set size (VmRSS) in KiB, or nothing when it cannot be read.
std::optional<long> resident_kib(pid_t pid);

// The one-letter scheduler state from /proc/<pid>/stat ('R', 'S', ...), or
// '?' when it cannot be read.
char process_state(pid_t pid);

// Waits until the process sleeps in the kernel (state 'S'), for instance
// blocked in a read or a write. False when `limit` passed first.
bool wait_until_sleeping(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace vantix::test
