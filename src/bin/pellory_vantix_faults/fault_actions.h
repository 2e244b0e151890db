// The catalogue of fault actions: one row per action, saying everything the
// companion knows about it apart from its effect. The parser reads what an
// action accepts from its row, --help prints its catalogue from the rows,
// docs/faults.md's table is printed from them and the man page is checked
// against them, so that adding an action is adding its row (and its effect).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantix::faults {

// In the order of the catalogue: `fault_actions()` holds row i for value i,
// which the build checks.
enum class Action : std::uint8_t {
  // death
  exit,
  cut,
  // silence
  drop,
  drop_if_meta,
  delay,
  stall,
  linger,
  ignore_sigterm,
  // framing
  noise,
  crlf,
  bom,
  pretty,
  split,
  bad_utf8,
  // size
  pad,
  // server-initiated
  notify_first,
  ping,
  list_changed,
  // version
  version,
  reject_version,
  supported,
  // result members
  omit,
  set,
  // errors
  error,
  data,
  tool_error,
  // stderr
  stderr_bytes,
  // ids
  wrong_id,
  id_type,
  twice,
};
// The last value, from which the count follows: keep it the last.
inline constexpr Action kLastAction = Action::twice;
inline constexpr std::size_t kActionCount = static_cast<std::size_t>(kLastAction) + 1;

// The groups --help, docs/faults.md and the man page sort actions into.
enum class ActionGroup : std::uint8_t {
  death,
  silence,
  framing,
  size,
  server_initiated,
  version,
  result_members,
  errors,
  stderr_output,
  ids,
};
inline constexpr ActionGroup kLastActionGroup = ActionGroup::ids;
inline constexpr std::size_t kActionGroupCount = static_cast<std::size_t>(kLastActionGroup) + 1;

// Where an action may stand: a set of these bits, the triggers it accepts.
enum ActionPlace : unsigned { at_start = 1U, at_end = 2U, on_message = 4U };

// What follows the action's name, and which of the fault's fields it fills.
enum class ValueGrammar : std::uint8_t {
  none,
  optional_status,   // [:STATUS] into value, 1 when left out
  milliseconds,      // :MS into value
  optional_ms,       // [:MS] into value, has_value when given
  optional_text,     // [:TEXT] into text, has_value when given
  pieces_and_ms,     // :K:MS into value and second_value
  bytes_up_to_pad,   // :BYTES (pad's bound) into value
  bytes_up_to_log,   // :BYTES (stderr's bound) into value
  revision,          // :V into text, or :echo (echo_version)
  code_and_message,  // :CODE[:MESSAGE] into signed_value and text
  version_list,      // :[V[,V...]] into versions
  member_name,       // :NAME into text
  member_and_json,   // :NAME:JSON into text and json
  json_text,         // :JSON into json
};

// One way of writing the action, as --help shows it (`delay:MS`,
// `eof:linger[:MS]`, values in capitals), and what it does there, in a
// phrase that --help wraps into its column.
struct ActionUsage {
  std::string_view form;
  std::string_view help;
};

struct ActionDefinition {
  Action action = Action::exit;
  std::string_view name;  // as arguments spell it
  ActionGroup group = ActionGroup::death;
  unsigned places = on_message;  // ActionPlace bits
  // The one method whose messages it changes, when there is one: a method
  // trigger must name it.
  std::string_view only_method = {};
  ValueGrammar values = ValueGrammar::none;
  // The second usage, when there is one, is another way of writing the same
  // action (`version:V`, `version:echo`).
  std::array<ActionUsage, 2> usages;
  // What it does, as docs/faults.md's table says it (Markdown, one line).
  std::string_view behaviour;
};

const std::array<ActionDefinition, kActionCount>& fault_actions() noexcept;

const ActionDefinition& action_definition(Action action) noexcept;

// The row of the action named `name`, or nullptr.
const ActionDefinition* find_action(std::string_view name) noexcept;

// The action's name as arguments spell it.
std::string_view action_name(Action action) noexcept;

// The group's name in --help and docs/faults.md ("result members").
std::string_view group_name(ActionGroup group) noexcept;

// The title of the group's section of the man page ("Result members").
std::string_view group_man_section(ActionGroup group) noexcept;

}  // namespace vantix::faults
