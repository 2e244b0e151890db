// What the rule units share to say what they saw: the line, the evidence as
// a details object, and ids kept readable however long the client made them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "checks/client_message.h"
#include "checks/details.h"
#include "checks/rule_unit.h"
#include "checks/session_context.h"

namespace vantix::checks::rule_units {

// Where the 2026-07-28 revision's stdio transport states a rule.
inline constexpr std::string_view kStdio2026 =
    "https://modelcontextprotocol.io/specification/2026-07-28/basic/transports/stdio";

// "line N", as the messages name a line.
inline std::string line_name(std::uint64_t line) { return "line " + std::to_string(line); }

// {"line":N}
inline std::string line_details(std::uint64_t line) { return Details().add("line", line).object(); }

// {"line":N,"method":"..."}
inline std::string method_details(const ClientMessage& message) {
  return Details().add("line", message.line).add_string("method", excerpt(message.method)).object();
}

// An id or token, canonical JSON, as a details member: the JSON itself, or
// an excerpt of it as a string when it is too long to keep whole.
inline std::string json_or_excerpt(const std::string& json) {
  return json.size() <= kMaxRememberedIdBytes ? json : json_string(excerpt(json));
}

}  // namespace vantix::checks::rule_units
