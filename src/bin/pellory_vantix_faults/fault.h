// A fault: when it strikes (its trigger) and what it does (its action), as
// one command-line argument TRIGGER:ACTION[:VALUE...] names them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fault_actions.h"

namespace vantix::faults {

enum class TriggerKind {
  start,         // before any input is read
  end_of_input,  // when input ends
  method,        // messages with this method name
  any_request,   // every message that gets a reply (it carries an id)
};

struct Trigger {
  TriggerKind kind = TriggerKind::start;
  std::string method;         // TriggerKind::method only
  std::uint64_t ordinal = 0;  // METHOD#N: only the Nth match (1-based); 0 for every one
};

struct Fault {
  std::string argument;  // as given, for messages that name the fault
  Trigger trigger;
  Action action = Action::exit;
  std::uint64_t value = 0;
  std::uint64_t second_value = 0;
  std::int64_t signed_value = 0;
  std::string text;
  std::string json;                   // a JSON text, checked
  std::vector<std::string> versions;  // supported
  bool echo_version = false;
  bool has_value = false;  // an optional value was given (linger)
};

using FaultPlan = std::vector<Fault>;

}  // namespace vantix::faults
