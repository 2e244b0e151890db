/*
 * Turns one command-line argument, such as tools/call:delay:500, into a Fault or into a phrase
 * saying what was expected. The argument is cut at its first colon: the part before it becomes the
 * trigger, the next word is looked up in the action catalogue, and the rest is read by the grammar
 * that the action's row names. The stages run in that order because the placement check needs both
 * the trigger and the row, and the value reader needs the row. The first stage that fails supplies
 * the error, and no partly filled Fault is returned.
 */
#include "fault_parser.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "json/reader.h"
#include "json/utf8.h"

namespace vantix::faults {
namespace {

constexpr std::string_view kFaultShape = "a fault TRIGGER:ACTION[:VALUE...] (see --help)";

FaultError expected(std::string what) { return FaultError{std::move(what)}; }

// A decimal number of digits only, from `low` to `high`.
std::optional<std::uint64_t> read_unsigned(std::string_view text, std::uint64_t low,
                                           std::uint64_t high) {
  // The largest 64-bit value, 18446744073709551615, has 20 digits, so longer text is refused at
  // once, even if it is only leading zeros.
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Stopping before the end means trailing characters: 12ms reads 12, stops at the m and is
  // refused. A minus sign fails too, because from_chars takes none for an unsigned type.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// A decimal integer with an optional minus sign that fits in 32 bits, as
// JSON-RPC error codes do.
std::optional<std::int64_t> read_error_code(std::string_view text) {
  // Eleven characters are enough for the longest 32-bit value, -2147483648.
  if (text.empty() || text.size() > 11 || text.front() == '+') return std::nullopt;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Reading straight into 32 bits leaves the range check to from_chars: 2147483648 comes back as
  // an error instead of wrapping.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string range(std::uint64_t low, std::uint64_t high) {
  return std::to_string(low) + " to " + std::to_string(high);
}

// Text written into a line: UTF-8, no line break, bounded.
bool is_line_text(std::string_view text) {
  // The size is in bytes, not characters, and is tested first so that overlong text is never
  // scanned. Empty text passes, so callers that need a name test for that themselves.
  return text.size() <= kMaxTextBytes && json::is_valid_utf8(text) &&
         text.find_first_of("\r\n") == std::string_view::npos;
}

// A JSON text the reader accepts, bounded like any text value.
bool is_json_text(std::string_view text) {
  return text.size() <= kMaxTextBytes && json::parse_json_text(text).has_value();
}

// Comma-separated versions, each line text without a comma; none at all
// when the list is empty.
std::optional<std::vector<std::string>> read_versions(std::string_view list) {
  std::vector<std::string> versions;
  // An empty list has to leave here, since the loop would take it for one empty version and refuse
  // it.
  if (list.empty()) return versions;
  if (list.size() > kMaxTextBytes) return std::nullopt;
  for (;;) {
    const std::size_t comma = list.find(',');
    // With no comma left, the substring runs to the end. For "a,b" the loop adds a, then b, and
    // returns; for "a," the second pass finds an empty version and refuses the whole list.
    const std::string_view version = list.substr(0, comma);
    if (version.empty() || !is_line_text(version)) return std::nullopt;
    versions.emplace_back(version);
    if (comma == std::string_view::npos) return versions;
    list.remove_prefix(comma + 1);
  }
}

// Only the bare words start and eof are fixed triggers. With an ordinal, as in start#2, the same
// word is read as a method name.
std::variant<Trigger, FaultError> parse_trigger(std::string_view text) {
  Trigger trigger;
  if (text == "start") return trigger;
  if (text == "eof") {
    trigger.kind = TriggerKind::end_of_input;
    return trigger;
  }
  // The last # is the one that counts, so a#b#3 is the method a#b with ordinal 3. What follows it
  // must be a number, so a#b alone is an error.
  const std::size_t hash = text.rfind('#');
  std::string_view name = text.substr(0, hash);
  if (hash != std::string_view::npos) {
    const auto ordinal = read_unsigned(text.substr(hash + 1), 1, kMaxOrdinal);
    if (!ordinal) return expected("METHOD#N with N from " + range(1, kMaxOrdinal));
    trigger.ordinal = *ordinal;
  }
  // Tested once the ordinal is off, so that *#3 is still recognised and keeps its 3.
  if (name == "*") {
    trigger.kind = TriggerKind::any_request;
    return trigger;
  }
  if (name.empty() || !is_line_text(name)) {
    return expected("a trigger (start, eof, *, a method name, METHOD#N) before the first ':'");
  }
  trigger.kind = TriggerKind::method;
  trigger.method = std::string(name);
  return trigger;
}

// Gives exactly one ActionPlace bit, which check_place tests against the row's set. Method and
// any-request triggers share on_message.
unsigned place_of(const Trigger& trigger) {
  switch (trigger.kind) {
    case TriggerKind::start:
      return at_start;
    case TriggerKind::end_of_input:
      return at_end;
    default:
      return on_message;
  }
}

std::string_view place_name(unsigned place) {
  return place == at_start ? "start" : place == at_end ? "eof" : "a message trigger";
}

// The triggers an action accepts, for the error message.
std::string accepted_triggers(const ActionDefinition& definition) {
  std::string names;
  for (const unsigned place : {at_start, at_end, on_message}) {
    // A row with at_start and on_message set and no only_method yields "start or a method or *".
    if ((definition.places & place) == 0) continue;
    if (!names.empty()) names += " or ";
    names += place == on_message
                 ? (definition.only_method.empty() ? std::string("a method or *")
                                                   : std::string(definition.only_method) + " or *")
                 : std::string(place_name(place));
  }
  return names;
}

std::optional<FaultError> check_place(const ActionDefinition& definition, const Trigger& trigger) {
  const bool placed = (definition.places & place_of(trigger)) != 0;
  // An action tied to one method still accepts *, which names no method to compare. Only a method
  // trigger has to match.
  const bool method_fits = definition.only_method.empty() || trigger.kind != TriggerKind::method ||
                           trigger.method == definition.only_method;
  if (placed && method_fits) return std::nullopt;
  return expected(std::string(definition.name) + " after " + accepted_triggers(definition));
}

// Reads the values after the action's name into `fault`. `rest` is what
// follows the name: empty, or ':' and the values.
std::optional<FaultError> parse_values(const ActionDefinition& definition, std::string_view rest,
                                       Fault& fault) {
  // Tells a missing value from an empty one: "noise" gives nothing, while "noise:" gives an empty
  // value, and the grammars below treat the two differently.
  const bool given = !rest.empty();
  if (given) rest.remove_prefix(1);  // the ':'
  const std::string name(definition.name);
  // Splits at the first colon only, so -32000:a:b gives -32000 and a:b. The second half is nullopt
  // without a colon, but empty when the colon ends the text.
  const auto split_once = [](std::string_view text) {
    const std::size_t colon = text.find(':');
    return colon == std::string_view::npos
               ? std::pair{text, std::optional<std::string_view>()}
               : std::pair{text.substr(0, colon), std::optional(text.substr(colon + 1))};
  };
  switch (definition.values) {
    case ValueGrammar::none:
      if (given) return expected(name + " with no value");
      return std::nullopt;
    case ValueGrammar::optional_status: {
      // Set before the test so that leaving the status out means 1. A bare colon is still an
      // error, because an empty status is not a number.
      fault.value = 1;
      if (!given) return std::nullopt;
      const auto status = read_unsigned(rest, 0, 255);
      if (!status) return expected(name + ":STATUS with STATUS from " + range(0, 255));
      fault.value = *status;
      return std::nullopt;
    }
    case ValueGrammar::milliseconds:
    case ValueGrammar::optional_ms: {
      // The one difference between the two grammars: here a missing value is accepted, and
      // has_value stays unset to say so.
      if (!given && definition.values == ValueGrammar::optional_ms) return std::nullopt;
      const auto ms = read_unsigned(rest, 0, kMaxMilliseconds);
      if (!given || !ms) {
        return expected(name + ":MS with MS milliseconds from " + range(0, kMaxMilliseconds));
      }
      fault.value = *ms;
      fault.has_value = true;
      return std::nullopt;
    }
    case ValueGrammar::optional_text:
      if (!given) return std::nullopt;
      if (!is_line_text(rest)) {
        return expected(name + ":TEXT with TEXT valid UTF-8, no line break, at most " +
                        std::to_string(kMaxTextBytes) + " bytes");
      }
      fault.text = std::string(rest);
      fault.has_value = true;
      return std::nullopt;
    case ValueGrammar::pieces_and_ms: {
      const auto [pieces_text, ms_text] = split_once(rest);
      // The lower bound of 2 also keeps the count from being zero, as the loop divides by it when
      // it sizes the pieces.
      const auto pieces = read_unsigned(pieces_text, 2, kMaxSplitPieces);
      const auto ms = ms_text ? read_unsigned(*ms_text, 0, kMaxMilliseconds) : std::nullopt;
      if (!given || !pieces || !ms) {
        return expected(name + ":K:MS with K from " + range(2, kMaxSplitPieces) + " and MS from " +
                        range(0, kMaxMilliseconds));
      }
      fault.value = *pieces;
      fault.second_value = *ms;
      return std::nullopt;
    }
    case ValueGrammar::bytes_up_to_pad:
    case ValueGrammar::bytes_up_to_log: {
      const std::uint64_t high =
          definition.values == ValueGrammar::bytes_up_to_pad ? kMaxPadBytes : kMaxStderrBytes;
      const auto bytes = read_unsigned(rest, 0, high);
      if (!given || !bytes) return expected(name + ":BYTES with BYTES from " + range(0, high));
      fault.value = *bytes;
      return std::nullopt;
    }
    case ValueGrammar::revision:
      if (!given || rest.empty() || !is_line_text(rest)) {
        return expected(name + ":V (a protocol revision, valid UTF-8) or " + name + ":echo");
      }
      fault.echo_version = rest == "echo";
      fault.text = std::string(rest);
      return std::nullopt;
    case ValueGrammar::code_and_message: {
      const auto [code_text, message] = split_once(rest);
      const auto code = read_error_code(code_text);
      if (!given || !code) {
        return expected(name + ":CODE[:MESSAGE] with CODE a 32-bit signed integer");
      }
      if (message && !is_line_text(*message)) {
        return expected(name + ":CODE:MESSAGE with MESSAGE valid UTF-8, no line break, at most " +
                        std::to_string(kMaxTextBytes) + " bytes");
      }
      fault.signed_value = *code;
      // The default stands in only when the second colon is missing; a code followed by a bare
      // colon gives an empty message.
      fault.text = message ? std::string(*message) : std::string("stub error");
      return std::nullopt;
    }
    case ValueGrammar::version_list: {
      // The colon is required even for an empty list: without it this is an error, with nothing
      // after it the result is an empty vector.
      auto versions = given ? read_versions(rest) : std::nullopt;
      if (!versions) {
        return expected(name +
                        ":LIST with LIST versions separated by commas (valid UTF-8, "
                        "none empty), or nothing for an empty list");
      }
      fault.versions = std::move(*versions);
      return std::nullopt;
    }
    case ValueGrammar::member_name:
      if (!given || rest.empty() || !is_line_text(rest)) {
        return expected(name + ":NAME with NAME a member name (valid UTF-8, no line break)");
      }
      fault.text = std::string(rest);
      return std::nullopt;
    case ValueGrammar::member_and_json: {
      // JSON text has colons of its own, and splitting once keeps them: x:{"a":1} gives the member
      // x and the text {"a":1}. A member name therefore cannot contain a colon.
      const auto [member, json] = split_once(rest);
      if (!given || member.empty() || !is_line_text(member) || !json || !is_json_text(*json)) {
        return expected(name +
                        ":NAME:JSON with NAME a member name and JSON one JSON text of "
                        "at most " +
                        std::to_string(kMaxTextBytes) + " bytes");
      }
      fault.text = std::string(member);
      fault.json = std::string(*json);
      return std::nullopt;
    }
    case ValueGrammar::json_text:
      if (!given || !is_json_text(rest)) {
        return expected(name + ":JSON with JSON one JSON text of at most " +
                        std::to_string(kMaxTextBytes) + " bytes");
      }
      fault.json = std::string(rest);
      return std::nullopt;
  }
  // Each grammar returns from its own case. Having no default lets a compiler warn when a new
  // ValueGrammar value has no case here.
  return std::nullopt;
}

}  // namespace

std::variant<Fault, FaultError> parse_fault(std::string_view argument) {
  const std::size_t colon = argument.find(':');
  if (colon == std::string_view::npos) return expected(std::string(kFaultShape));
  Fault fault;
  fault.argument = std::string(argument);
  auto trigger = parse_trigger(argument.substr(0, colon));
  if (auto* error = std::get_if<FaultError>(&trigger)) return std::move(*error);
  fault.trigger = std::move(std::get<Trigger>(trigger));

  const std::string_view after_trigger = argument.substr(colon + 1);
  // Without a value, find returns npos; min turns it into the length, so the later substr gives an
  // empty rest instead of throwing. For delay:500 this is 5, and the rest is :500, still with the
  // colon that parse_values removes.
  const std::size_t name_end = std::min(after_trigger.find(':'), after_trigger.size());
  const ActionDefinition* definition = find_action(after_trigger.substr(0, name_end));
  if (definition == nullptr) {
    std::string names;
    for (const ActionDefinition& known : fault_actions()) {
      if (!names.empty()) names += ", ";
      names += known.name;
    }
    return expected("an action after the trigger, one of: " + names);
  }
  fault.action = definition->action;
  // Checked before the values, so an action in the wrong place is reported as that even when its
  // values are wrong too.
  if (auto error = check_place(*definition, fault.trigger)) return std::move(*error);
  if (auto error = parse_values(*definition, after_trigger.substr(name_end), fault)) {
    return std::move(*error);
  }
  return fault;
}

}  // namespace vantix::faults
