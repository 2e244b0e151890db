// The clocks read by a system call: the same clocks as steady_clock and
// system_clock, so that their time points mix with those of now().
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace vantix::platform {
namespace {

template <class Clock>
void expect_between_two_readings(typename Clock::time_point (*read)() noexcept) {
  const auto before = Clock::now();
  const auto read_now = read();
  const auto after = Clock::now();
  EXPECT_LE(before, read_now);
  EXPECT_LE(read_now, after);
}

TEST(ClockBySystemCall, ReadsTheClockNowReads) {
  expect_between_two_readings<std::chrono::steady_clock>(&steady_clock_by_system_call);
  expect_between_two_readings<std::chrono::system_clock>(&system_clock_by_system_call);
}

}  // namespace
}  // namespace vantix::platform
