// Strikes: which faults of the plan strike one message, and what they ask
// for together.
#pragma once

#include <cstdint>
#include <vector>

#include "fault.h"
#include "stub/request.h"

namespace vantix::faults {

// What the faults striking one message ask for, merged: flags are or-ed,
// waits and byte counts add up (within their bounds), and of two faults that
// both choose one thing (a split, a revision, an error) the later wins.
struct Strikes {
  bool any = false;
  // Which of the plan's first 64 faults struck (bit i: fault i), for the
  // journal, which names them.
  std::uint64_t struck = 0;
  const Fault* exit = nullptr;  // the first exit fault
  bool cut = false;
  bool drop = false;
  bool drop_if_meta = false;
  bool stall = false;
  std::uint64_t delay_ms = 0;
  std::vector<const Fault*> noises;
  bool crlf = false;
  bool bom = false;
  bool pretty = false;
  const Fault* split = nullptr;
  bool bad_utf8 = false;
  std::uint64_t pad_bytes = 0;  // the largest asked for
  bool notify_first = false;
  unsigned pings = 0;
  bool list_changed = false;
  const Fault* version = nullptr;
  bool reject_version = false;
  const Fault* supported = nullptr;
  std::vector<const Fault*> result_edits;  // omit and set, in argument order
  const Fault* error = nullptr;
  const Fault* error_data = nullptr;
  bool tool_error = false;
  std::uint64_t stderr_bytes = 0;
  bool wrong_id = false;
  bool id_type = false;
  bool twice = false;
};

// Counts the messages each message fault has matched, to find the Nth.
class StrikeCounter {
 public:
  explicit StrikeCounter(const FaultPlan& plan);

  // The faults that strike `request`, counting it as one more match for
  // every fault whose trigger it matches.
  Strikes strike(const stub::Request& request);

 private:
  const FaultPlan& plan_;
  std::vector<std::uint64_t> matches_;  // per fault of the plan
};

// Adds one fault's action to `strikes`.
void add_strike(const Fault& fault, Strikes& strikes);

}  // namespace vantix::faults
