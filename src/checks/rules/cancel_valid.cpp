// cancel-valid: notifications/cancelled names a request of the client's
// still unanswered, never initialize. A request answered already is only
// warned about (the reply may have crossed the cancellation); one answered
// by a reply a sound client may refuse (its id of the other type, a byte
// order mark before it, spread over lines, cut) is not.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"
#include "json/object.h"
#include "json/writer.h"

namespace vantix::checks::rule_units {
namespace {

class CancelValid final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& session,
                   Verdict& verdict) override {
    if (message.kind != MessageKind::notification || message.method != "notifications/cancelled") {
      return;
    }
    ++cancellations_;
    const std::string line = line_name(message.line);
    const json::Value* params = json::object_get(message.tree(), "params");
    const json::Value* request_id =
        params != nullptr ? json::object_get(*params, "requestId") : nullptr;
    if (request_id == nullptr) {
      return verdict.fail(line_details(message.line),
                          line + ": notifications/cancelled without params.requestId");
    }
    const std::string id = json::to_compact_string(*request_id);
    const std::string details =
        Details().add("line", message.line).add_json("requestId", json_or_excerpt(id)).object();
    if (session.is_initialize_id(id)) return verdict.fail(details, line + " cancels initialize");
    // Open, or answered in a shape the client may rightly not have taken.
    if (session.unanswered.contains(id) || session.shaped_replies.contains(id)) return;
    if (id.size() <= kMaxRememberedIdBytes && session.ids.contains(id)) {
      return verdict.warn(details, line + " cancels request " + excerpt(id) +
                                       ", already answered (allowed when the reply crossed "
                                       "the cancellation)");
    }
    if (session.ids_not_remembered > 0) return;  // it may be one of those not remembered
    verdict.fail(details,
                 line + " cancels request " + excerpt(id) + ", which the client never sent");
  }

  void end(const Ending& /*ending*/, const SessionContext& /*session*/,
           Verdict& verdict) override {
    if (cancellations_ == 0) {
      return verdict.skip("the client cancelled nothing; add tools/call:drop and a client timeout");
    }
    verdict.pass(Details().add("cancellations", cancellations_).object());
  }

 private:
  std::uint64_t cancellations_ = 0;
};

}  // namespace

const RuleDefinition kCancelValid = {
    .rule = {.id = "cancel-valid",
             .description = "notifications/cancelled names a request of the client's that is "
                            "still unanswered, and never initialize.",
             .reference_id = "cancellation-behavior",
             .reference_url = "basic/utilities/cancellation#behavior-requirements",
             .also = {"stdio-cancellation",
                      "https://modelcontextprotocol.io/specification/2026-07-28/basic/"
                      "transports/stdio#cancellation"}},
    .events = kClientLines,
    .make = make_unit<CancelValid>,
    .when_broken =
        "FAILURE; WARNING when the request cancelled was already answered (the reply may have "
        "crossed it)",
    .exercised_by = "tools/call:drop with a client timeout"};

}  // namespace vantix::checks::rule_units
