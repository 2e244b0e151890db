// initialize-first: the first message is initialize. A ping may come before
// it, and so may a server/discover probe (a client that speaks both eras
// probes first), with the cancellation of that probe when the client gave up
// waiting for its answer: the first message that is none of these decides.
// Whether the cancellation names the probe is cancel-valid's to judge. An initialize
// after a probe is INFO, not SUCCESS, so that the probe shows in the report
// with its line; the probe is still a request for every other rule.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

class InitializeFirst final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& session,
                   Verdict& verdict) override {
    if (message.shape != LineShape::object) return;
    if (message.kind == MessageKind::response) {
      if (session.era == stub::Era::modern) return;
      verdict.fail(with_probe(Details().add("line", message.line)),
                   "the first message is a response, not initialize");
      return;
    }
    if (message.kind == MessageKind::other || message.modern) return;
    legacy_message_seen_ = true;
    if (message.is_request("ping")) return;
    if (message.is_request("server/discover")) {
      if (probe_line_ == 0) probe_line_ = message.line;
      return;
    }
    if (probe_line_ != 0 && message.kind == MessageKind::notification &&
        message.method == "notifications/cancelled") {
      return;
    }
    if (message.is_request("initialize")) {
      if (probe_line_ == 0) return verdict.pass(line_details(message.line));
      verdict.info(with_probe(Details().add("line", message.line)),
                   "the client probed with server/discover first (" + line_name(probe_line_) +
                       "), as the 2026-07-28 stdio backward-compatibility text recommends, "
                       "then sent initialize (" + line_name(message.line) + ")");
      return;
    }
    verdict.fail(with_probe(Details().add("line", message.line)
                                .add_string("method", excerpt(message.method))),
                 "the first message is " + excerpt(message.method) + ", not initialize");
  }

  void end(const Ending& /*ending*/, const SessionContext& session, Verdict& verdict) override {
    if (session.era == stub::Era::modern) return verdict.skip("the modern era has no initialize");
    if (probe_line_ != 0) {
      return verdict.skip("the client sent its server/discover probe and nothing else");
    }
    if (session.messages > 0 && !legacy_message_seen_) {
      return verdict.skip("every message was served as modern");
    }
    verdict.skip("the client sent no message");
  }

 private:
  std::string with_probe(Details details) const {
    if (probe_line_ != 0) details.add("probeLine", probe_line_);
    return details.object();
  }

  bool legacy_message_seen_ = false;
  std::uint64_t probe_line_ = 0;  // the first server/discover before any other message
};

}  // namespace

const RuleDefinition kInitializeFirst = {
    .rule = {.id = "initialize-first",
             .description = "The first message the client sends is initialize (a ping, or a "
                            "server/discover probe, may come before it).",
             .reference_id = "lifecycle-initialization",
             .reference_url = "basic/lifecycle#initialization",
             .also = {"stdio-backward-compatibility",
                      "https://modelcontextprotocol.io/specification/2026-07-28/basic/"
                      "transports/stdio#backward-compatibility"}},
    .events = kClientLines,
    .make = make_unit<InitializeFirst>,
    .when_broken = "FAILURE",
    .exercised_by = "every legacy or dual session: no fault needed"};

}  // namespace vantix::checks::rule_units
