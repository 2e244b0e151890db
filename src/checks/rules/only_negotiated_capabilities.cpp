// only-negotiated-capabilities: the stub declares tools only, so a request
// of any other capability's methods asks for what was never offered.
#include <algorithm>
#include <array>

#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

// Fails client requests whose method starts with one of these prefixes, which stand for
// capabilities the stub does not declare. client_line compares each request with the table and end
// reports the session's request counts, so the unit has no state of its own. The table is the
// whole rule: if the stub comes to declare one of these capabilities, its prefix has to leave the
// list.
constexpr std::array<std::string_view, 4> kUndeclared = {"resources/", "prompts/", "logging/",
                                                         "completion/"};

class OnlyNegotiatedCapabilities final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& /*session*/,
                   Verdict& verdict) override {
    // Notifications and responses are passed over, whatever their method.
    if (message.kind != MessageKind::request) return;
    // The match is by prefix, slash included: resources/list matches "resources/" and fails,
    // tools/call matches none. A method unknown to the table passes, as this is a list of what is
    // refused, not of what is allowed.
    const bool undeclared =
        std::any_of(kUndeclared.begin(), kUndeclared.end(),
                    [&](std::string_view prefix) { return message.method.starts_with(prefix); });
    if (!undeclared) return;
    verdict.fail(method_details(message), line_name(message.line) + " requests " +
                                              excerpt(message.method) +
                                              ", which the stub did not declare");
  }

  void end(const Ending& /*ending*/, const SessionContext& session, Verdict& verdict) override {
    pass_request_counts(session, verdict);
  }
};

}  // namespace

const RuleDefinition kOnlyNegotiatedCapabilities = {
    .rule = {.id = "only-negotiated-capabilities",
             .description = "The client requests nothing the stub did not declare: no "
                            "resources/*, prompts/*, logging/* or completion/* request (the "
                            "stub declares tools only).",
             .reference_id = "lifecycle-operation",
             .reference_url = "basic/lifecycle#operation"},
    .events = kClientLines,
    .make = make_unit<OnlyNegotiatedCapabilities>,
    .when_broken = "FAILURE",
    .exercised_by = "every session: the stub offers tools only"};

}  // namespace vantix::checks::rule_units
