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

// Why a rule of the established session is not judged: the client ended
// it on the revision initialize answered, sending nothing after the reply.
// The version rules judge that choice.
inline std::string left_on_version_reason(const SessionContext& session) {
  const std::string answered = session.answered_version.empty() ? std::string("(none)")
                                                                 : excerpt(session.answered_version);
  return "the client ended the session on the answered revision " + answered + " (it asked for " +
         excerpt(session.requested_version) + ")";
}

// The end of a rule that judges the requests served as modern: SKIPPED
// when there was none, else SUCCESS with their count.
inline void pass_modern_requests(std::uint64_t modern_requests, Verdict& verdict) {
  if (modern_requests == 0) return verdict.skip("no request was served as modern");
  verdict.pass(Details().add("modernRequests", modern_requests).object());
}

// The end of a rule that judges every request: SUCCESS with the requests
// counted and the ids the session remembered of them (and did not).
inline void pass_request_counts(const SessionContext& session, Verdict& verdict) {
  verdict.pass(Details()
                   .add("requests", session.requests)
                   .add("idsRemembered", static_cast<std::uint64_t>(session.ids.size()))
                   .add("idsNotRemembered", session.ids_not_remembered)
                   .object());
}

}  // namespace vantix::checks::rule_units
