// Outcome: what a finished child left behind.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace vantix::test {

struct Outcome {
  std::string out;  // everything read from its standard output
  std::string err;  // everything read from its standard error
  bool exited = false;
  int status = -1;         // the exit status, when it exited
  int signal = 0;          // the signal that ended it, when it did not exit
  bool timed_out = false;  // it outlived the test's deadline and was killed
  // Bytes of input the pipe took before the child closed its end.
  std::uint64_t input_accepted = 0;
  // With InputMode::preloaded: bytes still unread in the pipe at the end.
  std::optional<std::uint64_t> input_unread;

  bool exited_with(int expected) const { return exited && status == expected; }
  bool killed_by(int expected) const { return !exited && !timed_out && signal == expected; }
};

// A short description for assertion messages: the end, stderr, and the size
// and start of stdout.
std::string describe(const Outcome& outcome);
std::ostream& operator<<(std::ostream& os, const Outcome& outcome);

// `bytes` with control and non-ASCII bytes escaped, cut to `limit` bytes.
std::string printable(const std::string& bytes, std::size_t limit = 400);

}  // namespace vantix::test
