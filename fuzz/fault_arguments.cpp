// Fuzzes the command line of the faults companion: the input is an argument
// vector (arguments separated by NUL bytes). Checked besides crashes:
// - a usage error is exactly one line, naming the argument's program;
// - every fault read keeps its argument as given, and its values stay within
//   the documented bounds;
// - reading the faults back from their own arguments gives the same faults.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "command_line.h"
#include "fault_actions.h"
#include "fault_parser.h"
#include "json/reader.h"

namespace {

using namespace vantix::faults;

void require(bool property) {
  if (!property) __builtin_trap();
}

// The bounds follow the action's value grammar, so that a new action is
// checked with no change here.
void check_bounds(const Fault& fault) {
  switch (action_definition(fault.action).values) {
    case ValueGrammar::optional_status:
      require(fault.value <= 255);
      break;
    case ValueGrammar::milliseconds:
    case ValueGrammar::optional_ms:
      require(fault.value <= kMaxMilliseconds);
      break;
    case ValueGrammar::pieces_and_ms:
      require(fault.value >= 2 && fault.value <= kMaxSplitPieces);
      require(fault.second_value <= kMaxMilliseconds);
      break;
    case ValueGrammar::bytes_up_to_pad:
      require(fault.value <= kMaxPadBytes);
      break;
    case ValueGrammar::bytes_up_to_log:
      require(fault.value <= kMaxStderrBytes);
      break;
    case ValueGrammar::optional_text:
    case ValueGrammar::code_and_message:
    case ValueGrammar::revision:
    case ValueGrammar::member_name:
      require(fault.text.size() <= kMaxTextBytes);
      break;
    case ValueGrammar::member_and_json:
    case ValueGrammar::json_text:
      require(fault.text.size() <= kMaxTextBytes && fault.json.size() <= kMaxTextBytes);
      require(vantix::json::parse_json_text(fault.json).has_value());
      break;
    case ValueGrammar::version_list:
      for (const std::string& version : fault.versions) {
        require(!version.empty() && version.find(',') == std::string::npos);
      }
      break;
    case ValueGrammar::none:
      break;
  }
  require(fault.trigger.ordinal <= kMaxOrdinal);
}

bool same_fault(const Fault& a, const Fault& b) {
  return a.argument == b.argument && a.trigger.kind == b.trigger.kind &&
         a.trigger.method == b.trigger.method && a.trigger.ordinal == b.trigger.ordinal &&
         a.action == b.action && a.value == b.value && a.second_value == b.second_value &&
         a.signed_value == b.signed_value && a.text == b.text && a.json == b.json &&
         a.versions == b.versions && a.echo_version == b.echo_version && a.has_value == b.has_value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments = {"pellory_vantix_faults"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  arguments.push_back(std::move(current));
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);

  const auto read = read_command_line(static_cast<int>(arguments.size()), argv.data());
  if (const auto* error = std::get_if<UsageError>(&read)) {
    const std::string& line = error->line;
    require(line.starts_with("pellory_vantix_faults: bad argument '"));
    require(!line.empty() && line.find('\n') == line.size() - 1);
    return 0;
  }
  for (const Fault& fault : std::get<CommandLine>(read).plan) {
    check_bounds(fault);
    const auto again = parse_fault(fault.argument);
    require(std::holds_alternative<Fault>(again) && same_fault(std::get<Fault>(again), fault));
  }
  return 0;
}
