// discover-first: a client that probes the era with server/discover does so
// before any other request (2026-07-28, stdio, Backward Compatibility).
// Only its first probe is judged: later ones are discover-once's.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

// Remembers two lines, the first request that is not a probe and the first probe, and compares
// them by order of arrival. In both fields 0 means none seen yet, which relies on real line
// numbers starting above 0.
class DiscoverFirst final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& /*session*/,
                   Verdict& verdict) override {
    // Notifications and responses never count as something sent before the probe. Once a probe is
    // recorded, nothing later can change the outcome.
    if (message.kind != MessageKind::request || probe_line_ != 0) return;
    if (message.method != "server/discover") {
      if (earlier_line_ == 0) {
        earlier_line_ = message.line;
        earlier_method_ = excerpt(message.method);
      }
      return;
    }
    // Recorded before the early return below, because end tells from this field whether the client
    // probed at all.
    probe_line_ = message.line;
    if (earlier_line_ == 0) return;
    verdict.fail(Details()
                     .add("line", message.line)
                     .add("earlierRequestLine", earlier_line_)
                     .add_string("earlierMethod", earlier_method_)
                     .object(),
                 line_name(message.line) + ": server/discover after " + earlier_method_ +
                     " (line " + std::to_string(earlier_line_) +
                     "); the probe comes before any other request");
  }

  // A request that came too early is reported by client_line as soon as the probe arrives. What
  // remains here is to tell a session without a probe, where the rule has nothing to judge, from
  // one with a probe.
  void end(const Ending& /*ending*/, const SessionContext& /*session*/,
           Verdict& verdict) override {
    if (probe_line_ == 0) return verdict.skip("the client sent no server/discover");
    verdict.pass(line_details(probe_line_));
  }

 private:
  std::uint64_t probe_line_ = 0;
  std::uint64_t earlier_line_ = 0;
  std::string earlier_method_;
};

}  // namespace

const RuleDefinition kDiscoverFirst = {
    .rule = {.id = "discover-first",
             .description = "A client that probes with server/discover sends the probe before "
                            "any other request.",
             .reference_id = "stdio-backward-compatibility",
             .reference_url = "https://modelcontextprotocol.io/specification/2026-07-28/basic/"
                              "transports/stdio#backward-compatibility"},
    .events = kClientLines,
    .make = make_unit<DiscoverFirst>,
    .when_broken = "FAILURE",
    .exercised_by = "any era, with a client that probes with server/discover"};

}  // namespace vantix::checks::rule_units
