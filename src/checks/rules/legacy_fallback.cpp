// legacy-fallback: when the stub answers the server/discover probe as a
// legacy server does (an error, the probe served in the legacy era), the
// client falls back to the initialize handshake: its next request (pings
// and further probes aside) is initialize. A client that closes instead is
// not judged: many probe in a process of their own and fall back in a
// fresh one, which this session cannot see.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

class LegacyFallback final : public RuleUnit {
 public:
  void server_line(const ServerMessage& message, const SessionContext& /*session*/,
                   Verdict& /*verdict*/) override {
    if (message.answers_legacy_probe && message.error) answered_ = true;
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
    verdict.skip(ending.closed_by_client
                     ? "the client closed the connection after the legacy answer to its probe "
                       "(it may fall back in another process)"
                     : "the session ended before the client went on after its probe");
  }

 private:
  bool answered_ = false;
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
    .make = make_unit<LegacyFallback>,
    .when_broken = "FAILURE",
    .exercised_by =
        "--era legacy, with a client that probes (server/discover answered with method not found)"};

}  // namespace vantix::checks::rule_units
