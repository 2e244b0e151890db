// response-to-request: a response answers a request of the stub's (its
// pings), once. The modern era's server sends no request at all, so there
// any response breaks the rule, as the 2026-07-28 stdio text says outright.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

class ResponseToRequest final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& /*session*/,
                   Verdict& verdict) override {
    if (message.kind != MessageKind::response || message.id.empty() ||
        message.answered_ping_sent_at >= 0) {
      return;
    }
    verdict.fail(Details()
                     .add("line", message.line)
                     .add_json("id", json_or_excerpt(message.id))
                     .object(),
                 line_name(message.line) + " answers " + excerpt(message.id) +
                     ", which the stub never asked (or asked once)");
  }

  void end(const Ending& /*ending*/, const SessionContext& session, Verdict& verdict) override {
    verdict.pass(Details().add("messages", session.messages).object());
  }
};

}  // namespace

const RuleDefinition kResponseToRequest = {
    .rule = {.id = "response-to-request",
             .description = "A response the client sends answers a request the stub sent (its "
                            "pings), once; in the modern era the client writes no response.",
             .reference_id = "basic-responses",
             .reference_url = "basic#responses",
             .also = {"stdio-sending-messages",
                      "https://modelcontextprotocol.io/specification/2026-07-28/basic/"
                      "transports/stdio#sending-messages"}},
    .events = kClientLines,
    .make = make_unit<ResponseToRequest>,
    .when_broken = "FAILURE",
    .exercised_by = "every session; tools/call:ping gives the client a request to answer"};

}  // namespace vantix::checks::rule_units
