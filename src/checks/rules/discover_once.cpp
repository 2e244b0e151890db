// discover-once: after a server/discover result the era is known for the
// life of the process; probing again is warned about.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

// Counts the probes served as modern and warns about one that comes when the session already has a
// discover result.
class DiscoverOnce final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& session,
                   Verdict& verdict) override {
    // A probe that was not served as modern is neither counted nor warned about, so a session with
    // only such probes ends as a skip.
    if (!message.is_request("server/discover") || !message.modern) return;
    ++discovers_;
    // What matters is the result, not the number of probes: a client that repeats the probe while
    // none has been answered with a result gets no warning. takes_warning is asked before the
    // details and the text are built.
    if (!session.discover_answered || !verdict.takes_warning()) return;
    // The count includes the present line, so a second probe after a result is reported with
    // discovers 2.
    verdict.warn(Details().add("line", message.line).add("discovers", discovers_).object(),
                 line_name(message.line) +
                     ": server/discover again, after a discover result (the era holds for "
                     "the life of the process)");
  }

  // Passes on any counted probe, a single one or several; the repeated ones were dealt with in
  // client_line as they came.
  void end(const Ending& /*ending*/, const SessionContext& /*session*/,
           Verdict& verdict) override {
    if (discovers_ == 0) return verdict.skip("the client sent no server/discover");
    verdict.pass(Details().add("discovers", discovers_).object());
  }

 private:
  std::uint64_t discovers_ = 0;
};

}  // namespace

const RuleDefinition kDiscoverOnce = {
    .rule = {.id = "discover-once",
             .description = "The client probes with server/discover once per process: after a "
                            "discover result the era is known for the life of the process.",
             .reference_id = "versioning-backward-compatibility",
             .reference_url = "https://modelcontextprotocol.io/specification/2026-07-28/basic/"
                              "versioning#backward-compatibility-with-initialization-based-"
                              "versions",
             .eras = kNewerEras},
    .events = kClientLines,
    .modern_clients_only = true,
    .make = make_unit<DiscoverOnce>,
    .when_broken = "WARNING",
    .exercised_by = "--era modern or --era dual, with a client that probes"};

}  // namespace vantix::checks::rule_units
