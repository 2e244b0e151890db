// request-id-unique: no request id twice. The session remembers the ids
// (SessionContext::ids, bounded); this unit reads whether this one came
// before.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

class RequestIdUnique final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& /*session*/,
                   Verdict& verdict) override {
    if (message.kind != MessageKind::request || !message.id_reused) return;
    verdict.fail(Details()
                     .add("line", message.line)
                     .add_json("id", json_or_excerpt(message.id))
                     .object(),
                 line_name(message.line) + " reuses the request id " + excerpt(message.id));
  }

  void end(const Ending& /*ending*/, const SessionContext& session, Verdict& verdict) override {
    pass_request_counts(session, verdict);
  }
};

}  // namespace

const RuleDefinition kRequestIdUnique = {
    .rule = {.id = "request-id-unique",
             .description = "No request id is used twice in the session.",
             .reference_id = "basic-requests",
             .reference_url = "basic#requests"},
    .events = kClientLines,
    .make = make_unit<RequestIdUnique>,
    .when_broken = "FAILURE",
    .exercised_by = "every session"};

}  // namespace vantix::checks::rule_units
