// version-disconnect: after an initialize answer the client cannot speak,
// it sends nothing more and closes the connection.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

class VersionDisconnect final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& session,
                   Verdict& verdict) override {
    if (message.kind != MessageKind::request || message.modern ||
        !session.unsupported_version_answered || message.method == "initialize" ||
        !verdict.takes_warning()) {
      return;
    }
    verdict.warn(Details()
                     .add("line", message.line)
                     .add_string("method", excerpt(message.method))
                     .add_string("answeredVersion", excerpt(session.answered_version))
                     .object(),
                 line_name(message.line) + ": " + excerpt(message.method) +
                     " sent after an unsupported revision");
  }

  void end(const Ending& ending, const SessionContext& session, Verdict& verdict) override {
    if (!session.unsupported_version_answered) {
      if (session.initialize_succeeded && session.left_on_answered_version()) {
        // Another revision than asked for, and the client left on it: a
        // client that does not speak it disconnects, as asked.
        return verdict.pass(Details()
                                .add_string("answeredVersion", excerpt(session.answered_version))
                                .add_string("requestedVersion", excerpt(session.requested_version))
                                .object());
      }
      return verdict.skip(
          "add the fault initialize:version:1999-01-01 or initialize:reject-version");
    }
    const std::string details =
        Details().add_string("answeredVersion", excerpt(session.answered_version)).object();
    if (ending.closed_by_client) return verdict.pass(details);
    // Ended by a signal with nothing sent after the answer: the client did
    // leave, by force rather than by closing the stub's input (shutdown is
    // skipped for such a session, so the manner is said here).
    if (!ending.signal.empty() && session.left_on_answered_version()) {
      return verdict.decide(Status::warning, details,
                            std::string(ending.signal) +
                                " ended the session while the stub's input was open: the client "
                                "left after an unsupported revision, without closing the input first");
    }
    verdict.decide(Status::warning, details,
                   "the client did not close the connection after an unsupported revision");
  }
};

}  // namespace

const RuleDefinition kVersionDisconnect = {
    .rule = {.id = "version-disconnect",
             .description = "After an initialize answer with a revision the client cannot speak "
                            "(or an unsupported version error), the client sends no further "
                            "request and closes the connection.",
             .reference_id = "lifecycle-version-negotiation",
             .reference_url = "basic/lifecycle#version-negotiation"},
    .events = kClientLines,
    .make = make_unit<VersionDisconnect>,
    .when_broken = "WARNING",
    .exercised_by = "initialize:version:1999-01-01 or initialize:reject-version"};

}  // namespace vantix::checks::rule_units
