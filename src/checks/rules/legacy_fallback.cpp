// legacy-fallback: when the stub answers the server/discover probe as a
// legacy server does (an error, the probe served in the legacy era), the
// client falls back to the initialize handshake: its next request (pings
// and further probes aside) is initialize. Closing instead is warned about.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

class LegacyFallback final : public RuleUnit {
 public:
  void server_line(const ServerMessage& message, const SessionContext& /*session*/,
                   Verdict& verdict) override {
    if (!message.answers_legacy_probe || !message.error || answered_) return;
    answered_ = true;
    answered_t_ = verdict.t();
  }

  void client_line(const ClientMessage& message, const SessionContext& /*session*/,
                   Verdict& verdict) override {
    if (!answered_ || message.kind != MessageKind::request || message.method == "ping" ||
        message.method == "server/discover") {
      return;
    }
    if (message.method == "initialize") return verdict.pass(line_details(message.line));
    verdict.fail(method_details(message),
                 line_name(message.line) + ": " + excerpt(message.method) +
                     " after a legacy answer to server/discover, instead of initialize");
  }

  void end(const Ending& ending, const SessionContext& /*session*/, Verdict& verdict) override {
    if (!answered_) return verdict.skip("no server/discover was answered as a legacy server does");
    if (!ending.closed_by_client) {
      return verdict.skip("the session ended before the client went on after its probe");
    }
    verdict.decide(Status::warning, Details().add("probeAnsweredAtMs", answered_t_).object(),
                   "the client closed the connection after the legacy answer to its probe, "
                   "without falling back to initialize");
  }

 private:
  bool answered_ = false;
  double answered_t_ = 0;
};

}  // namespace

const RuleDefinition kLegacyFallback = {
    .rule = {.id = "legacy-fallback",
             .description = "After a legacy answer to its server/discover probe (an error from "
                            "a stub serving the legacy era), the client falls back to "
                            "initialize.",
             .reference_id = "stdio-backward-compatibility",
             .reference_url = "https://modelcontextprotocol.io/specification/2026-07-28/basic/"
                              "transports/stdio#backward-compatibility"},
    .events = kClientLines | kServerLines,
    .make = make_unit<LegacyFallback>};

}  // namespace vantix::checks::rule_units
