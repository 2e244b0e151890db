/*
 * Sets one boolean per flag seen in a single pass; which flag wins when several are given is left
 * to main.
 */
#include "command_line.h"

#include <string_view>

namespace vantix::server {

CommandLine read_command_line(int argc, const char* const* argv) noexcept {
  CommandLine command_line;
  for (int i = 1; i < argc; ++i) {
    // A string_view built from null is undefined behaviour, so a null entry ends the scan.
    if (argv[i] == nullptr) break;
    const std::string_view argument = argv[i];
    if (argument == "--help") command_line.help = true;
    if (argument == "--version") command_line.version = true;
    if (argument == "--fail") command_line.fail = true;
    if (argument == "--exit-after-list") command_line.exit_after_list = true;
  }
  return command_line;
}

}  // namespace vantix::server
