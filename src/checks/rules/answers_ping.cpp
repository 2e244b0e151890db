// answers-ping: each ping of the stub's is answered with its id and an
// empty result, promptly. The session matches answers to pings
// (SessionContext::pings_pending); this unit judges each answer.
#include <algorithm>

#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

// Whether a result's text is the empty object, white space aside.
bool is_empty_object(std::string_view result) {
  // Both braces are looked for in the text as it stands, so only the white space between them is
  // ignored. A text that passes has at least two characters, since one character cannot be both
  // braces, and size() - 2 below cannot wrap around. An empty text fails here.
  std::string_view inside = result;
  if (!inside.starts_with('{') || !inside.ends_with('}')) return false;
  inside = inside.substr(1, inside.size() - 2);
  // all_of is true for an empty range, so "{}" passes with nothing left to look at, "{ }" passes
  // on its one space, and {"a":1} stops at the quote.
  return std::all_of(inside.begin(), inside.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// client_line reports only what is wrong with an answer that came. The pass, the skip and a ping
// left without an answer are for end, once no more answers can come.
class AnswersPing final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& /*session*/,
                   Verdict& verdict) override {
    // A negative send time marks a response that answers no ping. Zero counts as a real time, so
    // the test has to be < 0 and not <= 0.
    if (message.kind != MessageKind::response || message.answered_ping_sent_at < 0) return;
    // Both times must be on the same clock, in milliseconds: a ping sent at 1200 and answered at
    // 1450 waited 250.
    const double waited = verdict.t() - message.answered_ping_sent_at;
    const std::string details = Details()
                                    .add("line", message.line)
                                    .add_json("id", json_or_excerpt(message.id))
                                    .add("answeredAfterMs", waited)
                                    .object();
    const std::string ping = "the ping " + excerpt(message.id);
    // At most one fault is reported for an answer. The error comes first, because an error reply
    // without a result would otherwise be described as a wrong result; lateness comes last, so a
    // late answer with wrong content is reported for its content.
    if (!message.error.empty()) {
      verdict.fail(details, line_name(message.line) + " answers " + ping + " with an error");
    } else if (!is_empty_object(message.result)) {
      verdict.fail(details,
                   line_name(message.line) + " answers " + ping + " with a result other than {}");
    } else if (waited > kPingAnswerBoundMs) {
      // The comparison is strict: an answer that took exactly the bound is still in time.
      verdict.fail(details, ping + " was answered after " + milliseconds_text(waited) + " ms");
    }
  }

  void end(const Ending& /*ending*/, const SessionContext& session, Verdict& verdict) override {
    if (session.pings_sent == 0) return verdict.skip("add the fault tools/call:ping (or initialize:ping)");
    if (!session.pings_pending.empty()) {
      // Needs the emptiness test above, as begin() of an empty container must not be dereferenced.
      // One pending ping stands for all of them in the report.
      const auto& [ping, sent] = *session.pings_pending.begin();
      return verdict.fail(
          Details().add_json("id", json_or_excerpt(ping)).add("sentAtMs", sent).object(),
          "the ping " + excerpt(ping) + " was never answered");
    }
    verdict.pass(Details().add("pings", session.pings_answered).object());
  }
};

}  // namespace

const RuleDefinition kAnswersPing = {
    .rule = {.id = "answers-ping",
             .description = "The client answers each ping of the stub with its id and an empty "
                            "result, within 5000 ms.",
             .reference_id = "ping-behavior",
             .reference_url = "basic/utilities/ping#behavior-requirements"},
    .events = kClientLines,
    .make = make_unit<AnswersPing>,
    .when_broken = "FAILURE",
    .exercised_by = "tools/call:ping or initialize:ping"};

}  // namespace vantix::checks::rule_units
