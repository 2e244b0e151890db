/*
 * Holds the table that describes each fault action, and the lookups into it. A row gives an
 * action's command-line name, its group, where it may be triggered, the grammar of its values and
 * the texts that document it. The table is a compile-time constant ordered like the Action enum,
 * so action_definition indexes it directly, while find_action searches it by name. Group names
 * live in a second table, indexed by ActionGroup in the same way. Nothing here carries out a
 * fault; the rows only describe it.
 */
#include "fault_actions.h"

namespace vantix::faults {
namespace {

using enum ActionGroup;
using enum ValueGrammar;

// The places are bits, so a row can combine them. This mask is for actions that make sense before
// input, at its end and on a message, such as exit, delay and noise. Others are narrower: stall
// leaves out at_end, linger has only at_end, and ignore-sigterm has only at_start. A row that
// names no places, values or only_method gets the default that ActionDefinition gives the member,
// so changing such a default changes every row that is silent about it.
constexpr unsigned kAnywhere = at_start | at_end | on_message;

// The catalogue, in the order of the Action enum and of --help, the rows of
// one group together.
constexpr std::array<ActionDefinition, kActionCount> kActions = {{
    {.action = Action::exit,
     .name = "exit",
     .group = death,
     .places = kAnywhere,
     .values = optional_status,
     .usages = {{{"exit[:STATUS]",
                  "one line on stderr, then end with STATUS (0 to 255, default 1) before "
                  "writing anything for the message"}}},
     .behaviour = "end before writing anything for the message, after one line on stderr naming "
                  "the fault; STATUS 0 to 255, default 1; also at `start` and `eof`"},
    {.action = Action::cut,
     .name = "cut",
     .group = death,
     .usages = {{{"cut",
                  "write the first half of the reply line, no line feed, then end with "
                  "status 0"}}},
     .behaviour = "write the first half of the reply line (no line terminator), flush, exit 0"},

    {.action = Action::drop,
     .name = "drop",
     .group = silence,
     .usages = {{{"drop", "no reply to the message; the others are served"}}},
     .behaviour = "nothing written for the message (not even the notification after "
                  "`initialize`); the others are served"},
    {.action = Action::drop_if_meta,
     .name = "drop-if-meta",
     .group = silence,
     .usages = {{{"drop-if-meta", "no reply when the message's params carry a _meta member"}}},
     .behaviour = "as `drop`, but only when the message's `params` carry a `_meta` member: a "
                  "legacy server silent on a modern probe"},
    {.action = Action::delay,
     .name = "delay",
     .group = silence,
     .places = kAnywhere,
     .values = milliseconds,
     .usages = {{{"delay:MS", "wait MS milliseconds (0 to 3600000), then reply"}}},
     .behaviour = "wait MS ms (0 to 3600000), then reply; at `start`/`eof` wait before "
                  "reading/exiting"},
    {.action = Action::stall,
     .name = "stall",
     .group = silence,
     .places = at_start | on_message,
     .usages = {{{"stall",
                  "no reply, none after it, alive until a signal; with --journal later lines "
                  "are still read and recorded"}}},
     .behaviour = "nothing written for the message, nothing answered after it, alive until a "
                  "signal; without `--journal` nothing more is read, with it the client's further "
                  "lines are still read and recorded"},
    {.action = Action::linger,
     .name = "linger",
     .group = silence,
     .places = at_end,
     .values = optional_ms,
     .usages = {{{"eof:linger[:MS]",
                  "at end of input stay alive MS milliseconds, or until a signal, instead of "
                  "exiting"}}},
     .behaviour = "at end of input stay alive MS ms (then exit 0), or until a signal"},
    {.action = Action::ignore_sigterm,
     .name = "ignore-sigterm",
     .group = silence,
     .places = at_start,
     .usages = {{{"start:ignore-sigterm", "SIGTERM is ignored: the client must send SIGKILL"}}},
     .behaviour = "SIGTERM is ignored: the client must escalate to SIGKILL"},

    {.action = Action::noise,
     .name = "noise",
     .group = framing,
     .places = kAnywhere,
     .values = optional_text,
     .usages = {{{"noise[:TEXT]",
                  "a line that is not JSON before the reply (at start: a banner before anything "
                  "is read)"}}},
     .behaviour = "a line that is not JSON before the reply; at `start` a banner, at `eof` a last "
                  "line"},
    {.action = Action::crlf,
     .name = "crlf",
     .group = framing,
     .usages = {{{"crlf", "every line written for the message ends with CR LF"}}},
     .behaviour = "every line written for the message ends with CR LF"},
    {.action = Action::bom,
     .name = "bom",
     .group = framing,
     .usages = {{{"bom", "a UTF-8 byte order mark before the reply line"}}},
     .behaviour = "a UTF-8 byte order mark before the reply line"},
    {.action = Action::pretty,
     .name = "pretty",
     .group = framing,
     .usages = {{{"pretty", "the reply written across several indented lines"}}},
     .behaviour = "the reply written across several lines, indented"},
    {.action = Action::split,
     .name = "split",
     .group = framing,
     .values = pieces_and_ms,
     .usages = {{{"split:K:MS",
                  "the reply line written in K pieces (2 to 4096), MS milliseconds apart"}}},
     .behaviour = "the reply line written in K pieces (2 to 4096), MS ms apart"},
    {.action = Action::bad_utf8,
     .name = "bad-utf8",
     .group = framing,
     .usages = {{{"bad-utf8",
                  "the byte 0xFF inside the reply's last string (the echoed text of "
                  "tools/call)"}}},
     .behaviour = "the byte 0xFF inside the reply's last string (the echoed text of "
                  "`tools/call`)"},

    {.action = Action::pad,
     .name = "pad",
     .group = size,
     .values = bytes_up_to_pad,
     .usages = {{{"pad:BYTES",
                  "the reply line grown to at least BYTES (up to 268435456): the echoed text of "
                  "tools/call, elsewhere a \"_meta\":{\"padding\":\"...\"} member"}}},
     .behaviour = "the reply line grown to at least BYTES (up to 256 MiB): the echoed text of "
                  "`tools/call`, elsewhere a `\"_meta\":{\"padding\":\"...\"}` member in the "
                  "result or error object"},

    {.action = Action::notify_first,
     .name = "notify-first",
     .group = server_initiated,
     .only_method = "initialize",
     .usages = {{{"notify-first", "initialize: notifications/stub before the reply"}}},
     .behaviour = "`initialize`: `notifications/stub` before the reply instead of after"},
    {.action = Action::ping,
     .name = "ping",
     .group = server_initiated,
     .usages = {{{"ping",
                  "a ping request (id \"vantix-ping-N\") before the reply; the client's answer "
                  "to it is read and dropped"}}},
     .behaviour = "a `ping` request with id `\"vantix-ping-N\"` before the reply; the client's "
                  "answer to it is read and dropped"},
    {.action = Action::list_changed,
     .name = "list-changed",
     .group = server_initiated,
     .usages = {{{"list-changed", "notifications/tools/list_changed after the reply"}}},
     .behaviour = "`notifications/tools/list_changed` after the reply"},

    {.action = Action::version,
     .name = "version",
     .group = version,
     .only_method = "initialize",
     .values = revision,
     .usages = {{{"version:V", "initialize answers protocol revision V"},
                 {"version:echo", "initialize answers the revision the client asked for"}}},
     .behaviour = "`initialize` answers revision V, or the client's `params.protocolVersion` "
                  "(2025-06-18 when it is not a string)"},
    {.action = Action::reject_version,
     .name = "reject-version",
     .group = version,
     .usages = {{{"reject-version",
                  "an unsupported-version error instead of the result: -32022 in the modern "
                  "era, -32602 in the legacy era, with "
                  "\"data\":{\"supported\":[...],\"requested\":...}"}}},
     .behaviour = "an unsupported-version error instead of the result, \"Unsupported protocol "
                  "version\" with `data` `{\"supported\":[...],\"requested\":<the client's>}`: "
                  "-32602 in the legacy era (`requested` is `params.protocolVersion`, "
                  "`supported` `[\"2025-06-18\"]`), -32022 in the modern era (`requested` is the "
                  "`_meta` protocol version)"},
    {.action = Action::supported,
     .name = "supported",
     .group = version,
     .values = version_list,
     .usages = {{{"supported:V[,V...]",
                  "the versions the reply lists (supportedVersions of server/discover, the "
                  "supported list of -32022); an empty LIST lists none. What is accepted stays "
                  "the same"}}},
     .behaviour = "the versions the reply lists: `supportedVersions` of `server/discover`, "
                  "`supported` of -32022 (nothing after the colon lists none); which versions a "
                  "request may name does not change"},

    {.action = Action::omit,
     .name = "omit",
     .group = result_members,
     .values = member_name,
     .usages = {{{"omit:NAME",
                  "the result without its member NAME (resultType, ttlMs, cacheScope, ...)"}}},
     .behaviour = "the result without its member NAME (`resultType`, `ttlMs`, `cacheScope`, ...)"},
    {.action = Action::set,
     .name = "set",
     .group = result_members,
     .values = member_and_json,
     .usages = {{{"set:NAME:JSON", "the result's member NAME set to the JSON text"}}},
     .behaviour = "the result's member NAME set to the JSON text (in place, else last): "
                  "`tools/list:set:ttlMs:-1`"},

    {.action = Action::error,
     .name = "error",
     .group = errors,
     .values = code_and_message,
     .usages = {{{"error:CODE[:MESSAGE]",
                  "a JSON-RPC error reply instead of the result (MESSAGE default \"stub "
                  "error\")"}}},
     .behaviour = "a JSON-RPC error reply instead of the result (MESSAGE default \"stub error\")"},
    {.action = Action::data,
     .name = "data",
     .group = errors,
     .values = json_text,
     .usages = {{{"data:JSON", "an error reply carries \"data\":JSON"}}},
     .behaviour = "an error reply carries `\"data\":JSON` (with `error:-32021:...`, the "
                  "`requiredCapabilities`)"},
    {.action = Action::tool_error,
     .name = "tool-error",
     .group = errors,
     .only_method = "tools/call",
     .usages = {{{"tool-error", "tools/call: the result has \"isError\":true"}}},
     .behaviour = "`tools/call`: the result gets `\"isError\":true`, the echoed text staying as "
                  "content"},

    {.action = Action::stderr_bytes,
     .name = "stderr",
     .group = stderr_output,
     .places = kAnywhere,
     .values = bytes_up_to_log,
     .usages = {{{"stderr:BYTES",
                  "BYTES of log lines on stderr (up to 1073741824), at start, at eof, or before "
                  "the message's reply"}}},
     .behaviour = "BYTES (up to 1 GiB) of log lines on stderr, at `start`, at `eof`, or per "
                  "message struck"},

    {.action = Action::wrong_id,
     .name = "wrong-id",
     .group = ids,
     .usages = {{{"wrong-id", "the reply carries the id \"vantix-wrong-id\""}}},
     .behaviour = "the reply carries the id `\"vantix-wrong-id\"`"},
    {.action = Action::id_type,
     .name = "id-type",
     .group = ids,
     .usages = {{{"id-type", "the reply carries the id with its type flipped (1 and \"1\")"}}},
     .behaviour = "the reply's id with its type flipped (`1` and `\"1\"`)"},
    {.action = Action::twice,
     .name = "twice",
     .group = ids,
     .usages = {{{"twice", "the reply line written twice"}}},
     .behaviour = "the reply line written twice"},
}};

// Row i is the row of action i, so that an action finds its row by its value
// and an action without a row (or a row out of place) fails the build: a
// missing row leaves a value-initialised one, the row of Action::exit.
constexpr bool rows_follow_the_enum() {
  // Compares each row's action with its own position. If the rows of cut and drop changed places,
  // row 1 would hold drop and the loop would stop there with false. If the last row were left out,
  // the final slot would hold Action::exit, whose value is 0 and not the last index, so that is
  // caught too. Rows beyond kActionCount do not get this far: the array refuses the extra
  // initialisers.
  for (std::size_t i = 0; i < kActions.size(); ++i) {
    if (static_cast<std::size_t>(kActions[i].action) != i) return false;
  }
  return true;
}
// A new action needs its enumerator, a kActionCount that counts it, and a row at the matching
// position, all in one change. The assertion looks at the order of actions only. Two more rules
// are kept by hand: the rows of one group stay adjacent, since --help prints a heading at each
// change of group, and names stay unique, since find_action returns the first match.
static_assert(rows_follow_the_enum(), "kActions must list every Action once, in enum order");

// The two names of one group: the short one heads its actions in --help, the other is handed out
// by group_man_section. They may differ in more than case, as "stderr" and "Standard error" do.
struct GroupNames {
  std::string_view name;
  std::string_view man_section;
};

// Must follow the order of ActionGroup, because group_name and group_man_section use the enum
// value as the index. Two rows exchanged here would still compile and would put headings over the
// wrong actions. A missing row would leave empty names at the end, while one too many does not
// compile.
constexpr std::array<GroupNames, kActionGroupCount> kGroups = {{
    {"death", "Death"},
    {"silence", "Silence"},
    {"framing", "Framing"},
    {"size", "Size"},
    {"server-initiated", "Server-initiated messages"},
    {"version", "Protocol revision"},
    {"result members", "Result members"},
    {"errors", "Errors"},
    {"stderr", "Standard error"},
    {"ids", "Ids"},
}};

}  // namespace

// Hands out the table itself and not a copy; it is constant and lasts as long as the program, so
// references and pointers into it may be kept. Walking it gives the order in which --help lists
// the actions.
const std::array<ActionDefinition, kActionCount>& fault_actions() noexcept { return kActions; }

// The action must be one of the enumerators, since the index is not checked. Action::cut has the
// value 1 and so gets the second row; the static_assert above is what makes this hold for every
// action.
const ActionDefinition& action_definition(Action action) noexcept {
  return kActions[static_cast<std::size_t>(action)];
}

// Finds the row for a name as typed on the command line. The result is null when no row has the
// name, so the caller has to test it before use; otherwise it points into the constant table and
// is not to be freed.
const ActionDefinition* find_action(std::string_view name) noexcept {
  for (const ActionDefinition& definition : kActions) {
    // The whole name is compared, case included, so "drop" does not match "drop-if-meta", nor the
    // reverse. The name is the bare action: linger is found as "linger", although its usage shows
    // it with the trigger, as "eof:linger[:MS]".
    if (definition.name == name) return &definition;
  }
  return nullptr;
}

// Gives the spelling used on the command line, which is not always the enumerator's: stderr_bytes
// is "stderr", and drop_if_meta is "drop-if-meta". find_action turns the name back into the same
// row. The view refers to a string literal, so it does not expire.
std::string_view action_name(Action action) noexcept { return action_definition(action).name; }

// The group must be a real enumerator, as the index is not checked here either. catalogue_text
// prints the result alone on a line above the group's usages.
std::string_view group_name(ActionGroup group) noexcept {
  return kGroups[static_cast<std::size_t>(group)].name;
}

// Reads the same row of kGroups as group_name, so a renamed group is changed in one place for both
// of its names.
std::string_view group_man_section(ActionGroup group) noexcept {
  return kGroups[static_cast<std::size_t>(group)].man_section;
}

}  // namespace vantix::faults
