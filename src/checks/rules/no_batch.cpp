// no-batch: no JSON array on a line (JSON-RPC batches are not MCP).
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

// Fails each client line that is a JSON array and keeps no state, so end passes with the session's
// message count whatever came before.
class NoBatch final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& /*session*/,
                   Verdict& verdict) override {
    // The shape alone decides, so an array holding a single valid message fails too.
    // JsonrpcEnvelope passes over arrays in silence, so without this test neither unit would
    // report them.
    if (message.shape != LineShape::array) return;
    verdict.fail(line_details(message.line),
                 line_name(message.line) + " is a JSON array (a batch)");
  }

  void end(const Ending& /*ending*/, const SessionContext& session, Verdict& verdict) override {
    verdict.pass(Details().add("messages", session.messages).object());
  }
};

}  // namespace

const RuleDefinition kNoBatch = {
    .rule = {.id = "no-batch",
             .description = "The client sends no JSON array (no batch).",
             .reference_id = "basic-messages",
             .reference_url = "basic#messages"},
    .events = kClientLines,
    .make = make_unit<NoBatch>,
    .when_broken = "FAILURE",
    .exercised_by = "every session"};

}  // namespace vantix::checks::rule_units
