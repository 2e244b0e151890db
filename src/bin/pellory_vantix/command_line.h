// The command line: two flags, matched as exact byte strings.
#pragma once

namespace vantix::server {

struct CommandLine {
  bool fail = false;             // --fail: end at once with status 1
  bool exit_after_list = false;  // --exit-after-list: end after handling tools/list
};

// Scans the arguments after the program path. An argument is a flag only when
// it equals the flag byte for byte; everything else, whatever its bytes (valid
// UTF-8 or not), is ignored. An empty argument vector gives no flags.
CommandLine read_command_line(int argc, const char* const* argv) noexcept;

}  // namespace vantix::server
