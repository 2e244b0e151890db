// The message loop: one JSON-RPC message per line in, at most one reply and
// one notification per line out, flushed before the next line is read.
#pragma once

#include "json/byte_sink.h"
#include "stub/line_reader.h"

namespace vantix::stub {

enum class LoopEnd {
  input_ended,      // end of input, a failed read, or a line that is not UTF-8
  exit_after_list,  // a tools/list message was handled with exit_after_list set
};

// Handles line after line from `input`, writing to `output`. Returns at the
// end of input, or right after the flush that follows a tools/list message
// when `exit_after_list` is set; no later line is handled then.
LoopEnd run_message_loop(LineReader& input, json::ByteSink& output, bool exit_after_list);

}  // namespace vantix::stub
