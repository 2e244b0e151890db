// no-requests-before-init-reply: nothing but ping before the initialize
// reply. Only a client given time to send early can be judged: one whose
// bytes arrived before the reply, or whose initialize a delay fault held.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

// Warns about legacy requests sent before the initialize reply, and separately gathers evidence
// that the client had a chance to send early. client_line sets one flag from early bytes and fault
// sets the other from a delayed initialize. end passes if either is set and otherwise skips, since
// silence from a client that had no such chance proves nothing.
class NoRequestsBeforeInitReply final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& session,
                   Verdict& verdict) override {
    // Stands before the filter below so that an exempt message, such as an early ping, still
    // counts as evidence.
    if (message.before_initialize_reply) early_bytes_seen_ = true;
    if (message.kind != MessageKind::request || message.modern || message.method == "ping" ||
        message.method == "initialize") {
      return;
    }
    // Asking takes_warning first avoids building the texts when no warning would be taken. Early
    // means either that the message itself is marked so, or that initialize has been read and its
    // reply is still due.
    if (verdict.takes_warning() &&
        (message.before_initialize_reply ||
         (session.initialize_read && !session.initialize_replied))) {
      verdict.warn(method_details(message), line_name(message.line) + ": " +
                                                excerpt(message.method) +
                                                " sent before the initialize reply");
    }
  }

  void fault(std::string_view action, std::uint64_t message, const SessionContext& session,
             Verdict& /*verdict*/) override {
    // The delay counts only when it falls on the line the session is at and the pending request
    // there is the unanswered initialize: a fault on message 3 while session.lines is 4 is
    // ignored. Message 0 is ruled out because it would match a session with no lines yet.
    if (action == "delay" && message != 0 && message == session.lines &&
        session.current_pending && session.is_initialize_id(session.current.id) &&
        !session.initialize_replied) {
      initialize_delayed_ = true;
    }
  }

  void end(const Ending& /*ending*/, const SessionContext& /*session*/,
           Verdict& verdict) override {
    if (initialize_delayed_ || early_bytes_seen_) return verdict.pass("{}");
    verdict.skip("add the fault initialize:delay:200 to give the client time to send early");
  }

 private:
  // Both flags start false and are never cleared, so one sign at any point in the session is
  // enough for end.
  bool early_bytes_seen_ = false;
  bool initialize_delayed_ = false;
};

}  // namespace

// The fault override goes with kFaults here, as client_line goes with kClientLines.
const RuleDefinition kNoRequestsBeforeInitReply = {
    .rule = {.id = "no-requests-before-init-reply",
             .description = "The client sends no request but ping before the initialize reply.",
             .reference_id = "lifecycle-initialization",
             .reference_url = "basic/lifecycle#initialization"},
    .events = kClientLines | kFaults,
    .make = make_unit<NoRequestsBeforeInitReply>,
    .when_broken = "WARNING",
    .exercised_by = "initialize:delay:200 (time for the client to send early)"};

}  // namespace vantix::checks::rule_units
