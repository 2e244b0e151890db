// tools-refreshed: after the stub says its tool list changed, the client
// reads it again. Not doing so breaks nothing (INFO): the list is the same.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

// Two flags follow the latest list_changed notice: one says a notice went out, the other that a
// tools/list came after it. The rule therefore needs both client and server lines, in the order
// they occurred.
class ToolsRefreshed final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& /*session*/,
                   Verdict& /*verdict*/) override {
    // A tools/list read before any notice proves nothing about refreshing, so it is not counted.
    if (list_changed_sent_ && message.is_request("tools/list")) refreshed_ = true;
  }

  void server_line(const ServerMessage& message, const SessionContext& /*session*/,
                   Verdict& verdict) override {
    // A notification carries no id, so a message that has one is passed over whatever its method.
    if (!message.id.empty() || message.method != "notifications/tools/list_changed") return;
    list_changed_sent_ = true;
    list_changed_t_ = verdict.t();
    // Each notice asks for a fresh read: notice, tools/list, notice ends as INFO, with the time of
    // the second notice.
    refreshed_ = false;
  }

  void end(const Ending& /*ending*/, const SessionContext& /*session*/,
           Verdict& verdict) override {
    if (!list_changed_sent_) return verdict.skip("add the fault tools/call:list-changed");
    if (refreshed_) return verdict.pass("{}");
    verdict.info(Details().add("listChangedAtMs", list_changed_t_).object(),
                 "no tools/list after notifications/tools/list_changed");
  }

 private:
  bool list_changed_sent_ = false;
  double list_changed_t_ = 0;
  bool refreshed_ = false;
};

}  // namespace

const RuleDefinition kToolsRefreshed = {
    .rule = {.id = "tools-refreshed",
             .description = "After notifications/tools/list_changed the client sends tools/list.",
             .reference_id = "tools-list-changed",
             .reference_url = "server/tools#list-changed-notification"},
    .events = kClientLines | kServerLines,
    .make = make_unit<ToolsRefreshed>,
    .when_broken = "INFO (a finding, neither kept nor broken)",
    .exercised_by = "tools/call:list-changed"};

}  // namespace vantix::checks::rule_units
