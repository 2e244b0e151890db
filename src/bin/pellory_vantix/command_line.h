// The command line: four flags, matched as exact byte strings.
#pragma once

#include <string_view>

namespace vantix::server {

struct CommandLine {
  bool help = false;             // --help: print the usage and exit 0, serving nothing
  bool version = false;          // --version: print the version and exit 0, serving nothing
  bool fail = false;             // --fail: end at once with status 1
  bool exit_after_list = false;  // --exit-after-list: end after handling tools/list
};

// What --help prints.
inline constexpr std::string_view kUsage =
    "usage: pellory_vantix [--exit-after-list] [--fail]\n"
    "       pellory_vantix --help | --version\n"
    "\n"
    "A stub MCP server over stdio: it reads JSON-RPC lines on standard input\n"
    "until end of input and writes its replies on standard output.\n"
    "\n"
    "  --exit-after-list  exit 0 once a tools/list message has been handled\n"
    "  --fail             exit 1 at once, reading and writing nothing\n"
    "  --help             print this and exit\n"
    "  --version          print the version and exit\n"
    "\n"
    "Any other argument is ignored. See pellory_vantix(1).\n";

// Scans the arguments after the program path. An argument is a flag only when
// it equals the flag byte for byte; everything else, whatever its bytes (valid
// UTF-8 or not), is ignored. An empty argument vector gives no flags.
CommandLine read_command_line(int argc, const char* const* argv) noexcept;

}  // namespace vantix::server
