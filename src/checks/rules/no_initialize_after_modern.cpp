// no-initialize-after-modern: once the stub has shown itself modern (a
// server/discover result, or error -32022), the client never falls back to
// initialize.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

class NoInitializeAfterModern final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& session,
                   Verdict& verdict) override {
    if (!message.is_request("initialize") || session.modern_answer.empty()) return;
    verdict.fail(line_details(message.line), line_name(message.line) + ": initialize after " +
                                                 session.modern_answer +
                                                 " showed the stub to be modern");
  }

  void end(const Ending& /*ending*/, const SessionContext& session, Verdict& verdict) override {
    if (session.modern_answer.empty()) {
      return verdict.skip(
          "the stub gave no modern answer (a server/discover result or error -32022)");
    }
    verdict.pass(Details().add_string("modernAnswer", session.modern_answer).object());
  }
};

}  // namespace

const RuleDefinition kNoInitializeAfterModern = {
    .rule = {.id = "no-initialize-after-modern",
             .description = "After a server/discover result or error -32022 (the stub is modern) "
                            "the client never falls back to initialize.",
             .reference_id = "stdio-backward-compatibility",
             .reference_url = "https://modelcontextprotocol.io/specification/2026-07-28/basic/"
                              "transports/stdio#backward-compatibility",
             .eras = kNewerEras},
    .events = kClientLines,
    .modern_clients_only = true,
    .make = make_unit<NoInitializeAfterModern>,
    .when_broken = "FAILURE",
    .exercised_by =
        "--era modern server/discover:delay:3000 (the race: a probe timeout, then initialize)"};

}  // namespace vantix::checks::rule_units
