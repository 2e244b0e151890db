// The steady clock, read without the vDSO.
#pragma once

#include <chrono>

namespace vantix::platform {

// std::chrono::steady_clock::now(), read by a system call where the C
// library would go through the vDSO. The vDSO's first use faults in two
// pages of its own, some 25 µs on a virtual machine where a page fault is
// dear, while a system call costs about 1 µs: the cheaper way to read the
// clock a few times before a client's first reply. Elsewhere it is
// steady_clock::now() itself.
std::chrono::steady_clock::time_point steady_clock_by_system_call() noexcept;
// std::chrono::system_clock::now() the same way.
std::chrono::system_clock::time_point system_clock_by_system_call() noexcept;

}  // namespace vantix::platform
