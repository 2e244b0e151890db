// The faulted message loop: the stub core's loop, with the plan's faults
// striking at start, on the messages they name, and at the end of input.
#pragma once

#include <chrono>

#include "fault.h"
#include "session_observer.h"
#include "json/byte_sink.h"
#include "stub/era.h"
#include "stub/line_reader.h"

namespace vantix::faults {

// Where the loop reads and writes, and how it waits (a fuzz target or a test
// passes a wait that returns at once).
struct LoopIo {
  stub::LineReader& input;
  json::ByteSink& output;
  json::ByteSink& errors;
  void (*pause)(std::chrono::milliseconds) = nullptr;
  SessionObserver* observer = nullptr;  // the journal, when there is one
};

enum class EndKind {
  input_ended,      // end of input (after the eof faults), as the server ends
  exit_after_list,  // a tools/list message was handled with exit_after_list set
  exit,             // an exit or cut fault: end with `status`
  stall,            // a stall fault: stay alive, reading and writing nothing
  linger,           // an eof:linger fault: stay alive `linger`, or until a signal
};

struct LoopEnd {
  EndKind kind = EndKind::input_ended;
  int status = 0;
  bool linger_until_signal = false;
  std::chrono::milliseconds linger{0};
};

// Runs the start faults, then line after line as the server does in `era`,
// then the eof faults. In the legacy era with a plan of no fault, writes what
// the server's loop writes. Output is flushed before it returns; what the
// process then does (exit, stay alive) is the caller's.
LoopEnd run_faulted_loop(const LoopIo& io, const FaultPlan& plan, bool exit_after_list,
                         stub::Era era = stub::Era::legacy);

}  // namespace vantix::faults
