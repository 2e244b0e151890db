/*
 * Answers both clock reads with the standard library's now(), so the time points compare directly.
 */
#include "platform/clock.h"

namespace vantix::platform {

std::chrono::steady_clock::time_point steady_clock_by_system_call() noexcept {
  return std::chrono::steady_clock::now();
}

std::chrono::system_clock::time_point system_clock_by_system_call() noexcept {
  return std::chrono::system_clock::now();
}

}  // namespace vantix::platform
