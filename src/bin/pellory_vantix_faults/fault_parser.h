// Reading faults from command-line arguments, with the bounds on their values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fault.h"

namespace vantix::faults {

// Bounds on values, so that no combination of faults can make the process
// wait for ever by accident or hold more memory than a test can afford.
inline constexpr std::uint64_t kMaxMilliseconds = 3'600'000;  // one hour
inline constexpr std::uint64_t kMaxPadBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kMaxStderrBytes = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kMaxSplitPieces = 4096;
inline constexpr std::uint64_t kMaxOrdinal = 1'000'000'000;
inline constexpr std::size_t kMaxTextBytes = 4096;

// Why an argument is not a fault: what was expected instead, as a phrase that
// completes "expected ...".
struct FaultError {
  std::string expected;
};

// The fault an argument names, or why it names none.
std::variant<Fault, FaultError> parse_fault(std::string_view argument);

}  // namespace vantix::faults
