#include "command_line.h"

#include <string_view>

#include "fault_parser.h"

namespace vantix::faults {
namespace {

// The argument as it is, but with control bytes written as \xNN, so that
// the message stays one line whatever the argument holds.
void append_visible(std::string_view argument, std::string& line) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  for (const char c : argument) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      line.push_back(c);
    } else {
      line.append("\\x").append(1, kHex[byte >> 4U]).append(1, kHex[byte & 0xFU]);
    }
  }
}

UsageError usage_error(std::string_view argument, const FaultError& error) {
  std::string line = "pellory_vantix_faults: bad argument '";
  append_visible(argument, line);
  line.append("': expected ").append(error.expected).append("\n");
  return UsageError{std::move(line)};
}

// Sets the flag `argument` names; false when it names none.
bool read_flag(std::string_view argument, CommandLine& command_line) {
  if (argument == "--fail") return command_line.fail = true;
  if (argument == "--exit-after-list") return command_line.exit_after_list = true;
  if (argument == "--help") return command_line.help = true;
  if (argument == "--version") return command_line.version = true;
  return false;
}

}  // namespace

std::variant<CommandLine, UsageError> read_command_line(int argc, const char* const* argv) {
  CommandLine command_line;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    const std::string_view argument = argv[i];
    if (read_flag(argument, command_line)) continue;
    if (argument.starts_with("-")) {
      return usage_error(argument, FaultError{"a fault or one of --fail, --exit-after-list, "
                                              "--help, --version"});
    }
    auto fault = parse_fault(argument);
    if (auto* error = std::get_if<FaultError>(&fault)) return usage_error(argument, *error);
    command_line.plan.push_back(std::move(std::get<Fault>(fault)));
  }
  return command_line;
}

}  // namespace vantix::faults
