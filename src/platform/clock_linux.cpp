#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

#include "platform/clock.h"

namespace vantix::platform {
namespace {

// The time point of `Clock` that `clock` reads now; false when it cannot
// be read this way.
template <class Clock>
bool read_by_system_call(clockid_t clock, typename Clock::time_point& now) noexcept {
  timespec time{};
  if (::syscall(SYS_clock_gettime, clock, &time) != 0) return false;
  now = typename Clock::time_point(std::chrono::duration_cast<typename Clock::duration>(
      std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec)));
  return true;
}

}  // namespace

// steady_clock is CLOCK_MONOTONIC and system_clock CLOCK_REALTIME in
// libstdc++ and libc++ alike, so the time points compare with those of
// their now().
std::chrono::steady_clock::time_point steady_clock_by_system_call() noexcept {
  std::chrono::steady_clock::time_point now;
  return read_by_system_call<std::chrono::steady_clock>(CLOCK_MONOTONIC, now)
             ? now
             : std::chrono::steady_clock::now();
}

std::chrono::system_clock::time_point system_clock_by_system_call() noexcept {
  std::chrono::system_clock::time_point now;
  return read_by_system_call<std::chrono::system_clock>(CLOCK_REALTIME, now)
             ? now
             : std::chrono::system_clock::now();
}

}  // namespace vantix::platform
