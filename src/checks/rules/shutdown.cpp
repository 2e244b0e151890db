// shutdown: the client ends the session by closing the stub's input first.
// A client that closed it is judged when the process exits (or a signal
// comes), so that a process killed in between is not counted a clean end.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

class Shutdown final : public RuleUnit {
 public:
  void end(const Ending& ending, const SessionContext& session, Verdict& verdict) override {
    Details details;
    if (session.eof_t >= 0) details.add("eofAtMs", session.eof_t);
    if (session.signal_t >= 0) {
      details.add_string("signal", session.first_signal).add("signalAtMs", session.signal_t);
    }
    if (ending.process_exit) {
      if (session.input_closed) verdict.pass(details.object());
      return;
    }
    if (ending.closed_by_client) return;  // decided when the process exits
    if (session.left_on_answered_version()) return verdict.skip(left_on_version_reason(session));
    if (!ending.signal.empty() || session.signal_t >= 0) {
      return verdict.decide(Status::warning, details.object(),
                            session.first_signal + " arrived while standard input was still open");
    }
    if (session.eof_t >= 0) {
      return verdict.skip("the stub stopped reading (a line not UTF-8, or a failed read)");
    }
    verdict.skip("the stub ended the session itself (a fault or --exit-after-list)");
  }
};

}  // namespace

const RuleDefinition kShutdown = {
    .rule = {.id = "shutdown",
             .description = "The client ends the session by closing the stub's standard input "
                            "first; a signal while input is still open is reported with the "
                            "times.",
             .reference_id = "lifecycle-shutdown-stdio",
             .reference_url = "basic/lifecycle#stdio",
             .also = {"stdio-shutdown",
                      "https://modelcontextprotocol.io/specification/2026-07-28/basic/"
                      "transports/stdio#shutdown"}},
    .make = make_unit<Shutdown>,
    .when_broken = "WARNING",
    .exercised_by =
        "every session the client ends (start:ignore-sigterm with tools/call:stall shows how it "
        "escalates)"};

}  // namespace vantix::checks::rule_units
