// The command line: the server's two flags, --help, --version, and faults.
// Unlike the server's, it ignores nothing: a typo must never pass silently.
#pragma once

#include <string>
#include <variant>

#include "fault.h"
#include "stub/era.h"

namespace vantix::faults {

struct CommandLine {
  bool fail = false;             // --fail: end at once with status 1
  bool exit_after_list = false;  // --exit-after-list: end after handling tools/list
  bool help = false;             // --help: the catalogue on standard output
  bool version = false;          // --version: the version on standard output
  stub::Era era = stub::Era::legacy;  // --era legacy|modern|dual
  FaultPlan plan;
};

// A usage error: the one line to write on standard error, line feed included.
struct UsageError {
  std::string line;
};

// Reads every argument after the program path. The first argument that is
// neither a known flag nor a fault is a usage error.
std::variant<CommandLine, UsageError> read_command_line(int argc, const char* const* argv);

}  // namespace vantix::faults
