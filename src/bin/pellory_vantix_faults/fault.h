// A fault: when it strikes (its trigger) and what it does (its action), as
// one command-line argument TRIGGER:ACTION[:VALUE...] names them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

enum class Action {
  // death
  exit,  // value: status
  cut,
  // silence
  drop,
  drop_if_meta,
  delay,  // value: milliseconds
  stall,
  linger,  // value: milliseconds, or 0 with no value: until a signal
  ignore_sigterm,
  // framing
  noise,  // text
  crlf,
  bom,
  pretty,
  split,  // value: pieces, second_value: milliseconds between them
  bad_utf8,
  // size
  pad,  // value: bytes
  // server-initiated
  notify_first,
  ping,
  list_changed,
  // version
  version,  // text: the revision; echo_version: the client's
  reject_version,
  supported,  // versions: the versions the message is judged and answered by
  // the result's members
  omit,  // text: the member left out
  set,   // text: the member; json: its value
  // errors
  data,  // json: the error's data
  error,  // signed_value: code; text: message
  tool_error,
  // stderr
  stderr_bytes,  // value: bytes
  // ids
  wrong_id,
  id_type,
  twice,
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
