// notification-without-id: a notifications/* message carries no id (with
// one it reads as a request).
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

// Fails each message that is classed as a request although its method begins with notifications/,
// since that class means it came with an id. Nothing is kept between lines, and end passes with
// the session's message count.
class NotificationWithoutId final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& /*session*/,
                   Verdict& verdict) override {
    // The slash is part of the prefix: notifications/initialized with an id fails, while a method
    // named just "notifications" is not judged here. A proper notification is not of kind request
    // and leaves at the first test.
    if (message.kind != MessageKind::request || !message.method.starts_with("notifications/")) {
      return;
    }
    verdict.fail(method_details(message), line_name(message.line) + ": notification " +
                                              excerpt(message.method) + " carries an id");
  }

  void end(const Ending& /*ending*/, const SessionContext& session, Verdict& verdict) override {
    verdict.pass(Details().add("messages", session.messages).object());
  }
};

}  // namespace

const RuleDefinition kNotificationWithoutId = {
    .rule = {.id = "notification-without-id",
             .description = "A notification (notifications/*) carries no id.",
             .reference_id = "basic-notifications",
             .reference_url = "basic#notifications"},
    .events = kClientLines,
    .make = make_unit<NotificationWithoutId>,
    .when_broken = "FAILURE",
    .exercised_by = "every session"};

}  // namespace vantix::checks::rule_units
