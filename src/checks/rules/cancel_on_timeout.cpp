// cancel-on-timeout: a request the stub never answers is cancelled before
// the session ends. Decided at the end alone, from the requests still
// unanswered then. Any reply the stub wrote in full answers its request,
// however it was shaped (a byte order mark before it, spread over lines,
// its id of the other type): the client had its answer to take or refuse. A session the stub ended itself (an exit fault) ended
// under the client's open requests: there was nothing left to cancel them
// on, so it does not count against the client.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

class CancelOnTimeout final : public RuleUnit {
 public:
  void end(const Ending& ending, const SessionContext& session, Verdict& verdict) override {
    std::uint64_t open_requests = 0;
    const Unanswered* first = nullptr;
    for (const auto& [id, request] : session.unanswered) {
      if (session.is_initialize_id(id)) continue;  // never cancelled
      ++open_requests;
      if (!request.cancelled && (first == nullptr || request.line < first->line)) {
        first = &request;
      }
    }
    if (open_requests == 0) {
      // A client that did not take a shaped reply as its answer, timed out
      // and cancelled did what this rule asks.
      if (session.shaped_replies_cancelled > 0) {
        return verdict.pass(Details().add("cancelled", session.shaped_replies_cancelled).object());
      }
      return verdict.skip("add the fault tools/call:drop or tools/call:stall");
    }
    if (ending.ended_by_stub && first != nullptr) {
      return verdict.skip("the stub exited with requests open: they could no longer be cancelled");
    }
    if (first == nullptr) return verdict.pass(Details().add("cancelled", open_requests).object());
    verdict.decide(Status::warning,
                   Details()
                       .add("line", first->line)
                       .add_json("id", json_or_excerpt(first->id))
                       .add_string("method", first->method)
                       .add("sentAtMs", first->t)
                       .object(),
                   "request " + excerpt(first->id) + " (" + first->method + ", line " +
                       std::to_string(first->line) +
                       ") got no reply carrying its id and was not cancelled before the session ended");
  }
};

}  // namespace

const RuleDefinition kCancelOnTimeout = {
    .rule = {.id = "cancel-on-timeout",
             .description = "A request the stub never answers is cancelled before the session "
                            "ends.",
             .reference_id = "lifecycle-timeouts",
             .reference_url = "basic/lifecycle#timeouts"},
    .make = make_unit<CancelOnTimeout>,
    .when_broken = "WARNING",
    .exercised_by = "tools/call:drop or tools/call:stall"};

}  // namespace vantix::checks::rule_units
