// The reading half of every loop over the core: line after line from the
// input, each checked to be UTF-8 as a whole, handed to the caller.
#pragma once

#include <new>
#include <string_view>

#include "json/byte_sink.h"
#include "json/utf8.h"
#include "stub/line_reader.h"

namespace vantix::stub {

// Hands each line of `input` (its line feed included) to `handle_line`, until
// the input ends, a read fails, a line is not valid UTF-8, or `handle_line`
// returns true to stop. A line too large to handle in the memory we have is
// treated like a failed read: what was written before it goes out, and no
// later line is read. Returns true exactly when `handle_line` stopped it.
// A line that is not valid UTF-8 is handed to `reject_line` (by default
// nothing is done with it) before the loop stops.
// A template, so that the server's loop compiles to the work of a plain loop.
struct IgnoreLine {
  void operator()(std::string_view) const noexcept {}
};
template <class HandleLine, class RejectLine = IgnoreLine>
bool for_each_line(LineReader& input, json::ByteSink& output, HandleLine&& handle_line,
                   RejectLine reject_line = {}) {
  for (;;) {
    std::string_view line;
    if (input.next_line(line) != LineStatus::line) return false;
    if (!json::is_valid_utf8(line)) {
      reject_line(line);
      return false;
    }
    try {
      if (handle_line(line)) return true;
    } catch (const std::bad_alloc&) {
      output.flush();
      return false;
    }
  }
}

}  // namespace vantix::stub
