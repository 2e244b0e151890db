/*
 * Decides which faults of a plan strike a message and merges what they ask for into one Strikes.
 * StrikeCounter keeps a match count per fault across messages; strike() goes through the plan in
 * order, updates those counts and passes each striking fault to add_strike(). The merged result
 * points to faults inside the plan, so the plan must outlive both the counter and the results.
 */
#include "strikes.h"

#include <algorithm>

#include "fault_parser.h"

namespace vantix::faults {
namespace {

bool matches(const Trigger& trigger, const stub::Request& request) {
  switch (trigger.kind) {
    case TriggerKind::method:
      return request.method == trigger.method;
    case TriggerKind::any_request:
      // A message without an id does not count as a request here.
      return !request.id.empty();
    default:
      return false;
  }
}

// With a bound of 1000, 400 and 700 give 1000.
std::uint64_t bounded_sum(std::uint64_t a, std::uint64_t b, std::uint64_t bound) {
  return std::min(bound, a + b);  // each is at most its bound: no overflow
}

}  // namespace

// The counts are sized here and indexed like the plan, so the plan must not grow afterwards.
StrikeCounter::StrikeCounter(const FaultPlan& plan) : plan_(plan), matches_(plan.size(), 0) {}

Strikes StrikeCounter::strike(const stub::Request& request) {
  Strikes strikes;
  for (std::size_t i = 0; i < plan_.size(); ++i) {
    const Fault& fault = plan_[i];
    if (!matches(fault.trigger, request)) continue;
    // The match is counted before the ordinal is tested: with ordinal 2 the first match only
    // raises the count to 1, and the second strikes. Ordinal 0 strikes on each match.
    if (matches_[i] < kMaxOrdinal) ++matches_[i];
    if (fault.trigger.ordinal != 0 && matches_[i] != fault.trigger.ordinal) continue;
    // Shifting a 64-bit value by 64 or more is undefined, so later faults get no bit, though they
    // still act.
    if (i < 64) strikes.struck |= std::uint64_t{1} << i;
    add_strike(fault, strikes);
  }
  return strikes;
}

void add_strike(const Fault& fault, Strikes& strikes) {
  strikes.any = true;
  switch (fault.action) {
    case Action::exit:
      if (strikes.exit == nullptr) strikes.exit = &fault;
      break;
    case Action::cut:
      strikes.cut = true;
      break;
    case Action::drop:
      strikes.drop = true;
      break;
    case Action::drop_if_meta:
      strikes.drop_if_meta = true;
      break;
    case Action::stall:
      strikes.stall = true;
      break;
    case Action::delay:
      strikes.delay_ms = bounded_sum(strikes.delay_ms, fault.value, kMaxMilliseconds);
      break;
    case Action::noise:
      strikes.noises.push_back(&fault);
      break;
    case Action::crlf:
      strikes.crlf = true;
      break;
    case Action::bom:
      strikes.bom = true;
      break;
    case Action::pretty:
      strikes.pretty = true;
      break;
    case Action::split:
      // Plan order makes a later fault replace an earlier one here, unlike exit, where the first
      // is kept.
      strikes.split = &fault;
      break;
    case Action::bad_utf8:
      strikes.bad_utf8 = true;
      break;
    case Action::pad:
      strikes.pad_bytes = std::max(strikes.pad_bytes, fault.value);
      break;
    case Action::notify_first:
      strikes.notify_first = true;
      break;
    case Action::ping:
      ++strikes.pings;
      break;
    case Action::list_changed:
      strikes.list_changed = true;
      break;
    case Action::version:
      strikes.version = &fault;
      break;
    case Action::reject_version:
      strikes.reject_version = true;
      break;
    case Action::supported:
      strikes.supported = &fault;
      break;
    case Action::omit:
    case Action::set:
      strikes.result_edits.push_back(&fault);
      break;
    case Action::data:
      strikes.error_data = &fault;
      break;
    case Action::error:
      strikes.error = &fault;
      break;
    case Action::tool_error:
      strikes.tool_error = true;
      break;
    case Action::stderr_bytes:
      strikes.stderr_bytes = bounded_sum(strikes.stderr_bytes, fault.value, kMaxStderrBytes);
      break;
    case Action::wrong_id:
      strikes.wrong_id = true;
      break;
    case Action::id_type:
      strikes.id_type = true;
      break;
    case Action::twice:
      strikes.twice = true;
      break;
    case Action::linger:
    case Action::ignore_sigterm:
      break;  // process-wide, never on a message
  }
}

}  // namespace vantix::faults
