// utf8: every line the client writes is UTF-8 (the line reader says which
// are not).
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

// Needs no state of its own: the encoding was already judged when the line got its shape, and the
// total comes from the session.
class Utf8 final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& /*session*/,
                   Verdict& verdict) override {
    // Other shapes are let through here, so a line can be well encoded and still not be a JSON
    // object.
    if (message.shape != LineShape::not_utf8) return;
    verdict.fail(line_details(message.line),
                 line_name(message.line) + " is not valid UTF-8");
  }

  void end(const Ending& /*ending*/, const SessionContext& session, Verdict& verdict) override {
    // There is no skip: a session without lines also ends in pass(), with a count of 0.
    verdict.pass(Details().add("lines", session.lines).object());
  }
};

}  // namespace

const RuleDefinition kUtf8 = {
    .rule = {.id = "utf8",
             .description = "Every line the client writes is valid UTF-8.",
             .reference_id = "transports-stdio",
             .reference_url = "basic/transports#stdio"},
    .events = kClientLines,
    .make = make_unit<Utf8>,
    .when_broken = "FAILURE",
    .exercised_by = "every session"};

}  // namespace vantix::checks::rule_units
