/*
 * Reads the arguments in one pass into a CommandLine, or stops at the first bad one with a
 * ready-made error line. Each argument is tried as a plain flag, then as the era option; anything
 * else with a leading dash is refused, and the rest goes to parse_fault. Faults enter the plan in
 * the order given.
 */
#include "command_line.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "fault_parser.h"

namespace vantix::faults {
namespace {

// The argument as it is, but with control bytes written as \xNN, so that
// the message stays one line whatever the argument holds.
void append_visible(std::string_view argument, std::string& line) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  for (const char c : argument) {
    // char may be signed; without the cast, bytes from 0x80 up could compare as negative and be
    // escaped too. As it is, UTF-8 text passes through unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      line.push_back(c);
    } else {
      // The high four bits, then the low four: a line feed becomes \x0A.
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
  // The assignment yields true, so setting the flag and reporting the match are one step.
  if (argument == "--fail") return command_line.fail = true;
  if (argument == "--exit-after-list") return command_line.exit_after_list = true;
  if (argument == "--help") return command_line.help = true;
  if (argument == "--version") return command_line.version = true;
  return false;
}

constexpr std::string_view kEraOption = "--era";

// Names match exactly, case included; the caller turns an empty result into a usage error.
std::optional<stub::Era> era_named(std::string_view name) {
  if (name == "legacy") return stub::Era::legacy;
  if (name == "modern") return stub::Era::modern;
  if (name == "dual") return stub::Era::dual;
  return std::nullopt;
}

}  // namespace

std::variant<CommandLine, UsageError> read_command_line(int argc, const char* const* argv) {
  CommandLine command_line;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    const std::string_view argument = argv[i];
    if (read_flag(argument, command_line)) continue;
    // --era NAME, or --era=NAME
    if (argument == kEraOption || argument.starts_with("--era=")) {
      std::string shown(argument);
      // Skips the six characters of "--era=". A bare "--era" has only five, and the min keeps
      // substr from throwing by giving an empty name instead.
      std::string_view name = argument.substr(std::min(argument.size(), kEraOption.size() + 1));
      // The next argument is taken whatever it looks like, so "--era --fail" is refused as a bad
      // era. With nothing after it the name stays empty, which is refused as well.
      if (argument == kEraOption && i + 1 < argc && argv[i + 1] != nullptr) {
        name = argv[++i];
        shown.append(" ").append(name);
      }
      const std::optional<stub::Era> era = era_named(name);
      if (!era) return usage_error(shown, FaultError{"--era legacy, --era modern or --era dual"});
      // When the option is repeated, the last one counts.
      command_line.era = *era;
      continue;
    }
    // Must come after the known options. It keeps a mistyped option from reaching parse_fault, so
    // the message lists options and not only the grammar of a fault.
    if (argument.starts_with("-")) {
      return usage_error(argument, FaultError{"a fault or one of --fail, --exit-after-list, "
                                              "--era, --journal, --help, --version"});
    }
    auto fault = parse_fault(argument);
    if (auto* error = std::get_if<FaultError>(&fault)) return usage_error(argument, *error);
    command_line.plan.push_back(std::move(std::get<Fault>(fault)));
  }
  return command_line;
}

}  // namespace vantix::faults
