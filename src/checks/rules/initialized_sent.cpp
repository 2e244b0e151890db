// initialized-sent: after a successful initialize reply the client says
// notifications/initialized before any request but ping.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

// One flag carries the order of events: whether the notification has been seen by the time a
// request arrives that needed it first.
class InitializedSent final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& session,
                   Verdict& verdict) override {
    // The notification is only noted, not judged. Its effect shows at the next request, or at the
    // end when no such request follows.
    if (message.kind == MessageKind::notification &&
        message.method == "notifications/initialized") {
      initialized_seen_ = true;
      return;
    }
    // Requests sent before initialize succeeded are left alone, as the notification is not yet
    // due, and ping is allowed at any time.
    if (message.kind != MessageKind::request || message.modern || message.method == "ping" ||
        !session.initialize_succeeded) {
      return;
    }
    if (initialized_seen_) {
      verdict.pass(line_details(message.line));
    } else {
      verdict.fail(method_details(message),
                   line_name(message.line) + ": " + excerpt(message.method) +
                       " sent before notifications/initialized");
    }
  }

  void end(const Ending& /*ending*/, const SessionContext& session, Verdict& verdict) override {
    // The order matters from here on. The cases in which the client owed no notification are ruled
    // out first, so that the failure on the last line is left for a client that had a usable reply
    // and stayed silent.
    if (session.unsupported_version_answered) {
      return verdict.skip("initialize was answered with a revision the client cannot speak");
    }
    if (!session.initialize_succeeded) {
      return verdict.skip("no initialize request was answered with a result");
    }
    // A client that left over the version it was answered with need not have sent the
    // notification. If it did send it, the skip does not apply and the pass below does.
    if (!initialized_seen_ && session.left_on_answered_version()) {
      return verdict.skip(left_on_version_reason(session));
    }
    // Covers a session that sent the notification and then no request but ping, so there is no
    // line to point to and the details stay empty.
    if (initialized_seen_) return verdict.pass("{}");
    verdict.fail("{}", "notifications/initialized was never sent");
  }

 private:
  bool initialized_seen_ = false;
};

}  // namespace

const RuleDefinition kInitializedSent = {
    .rule = {.id = "initialized-sent",
             .description = "After a successful initialize reply the client sends "
                            "notifications/initialized, before any request other than ping.",
             .reference_id = "lifecycle-initialization",
             .reference_url = "basic/lifecycle#initialization"},
    .events = kClientLines,
    .make = make_unit<InitializedSent>,
    .when_broken = "FAILURE",
    .exercised_by = "every session whose initialize gets a result"};

}  // namespace vantix::checks::rule_units
