#include "stub/message_loop.h"

#include <new>
#include <optional>
#include <string_view>

#include "json/utf8.h"
#include "stub/answer.h"
#include "stub/blank_line.h"
#include "stub/line_terminator.h"
#include "stub/request.h"

namespace vantix::stub {
namespace {

enum class LineOutcome { handled, skipped, list_handled };

LineOutcome handle_line(std::string_view line, json::ByteSink& output) {
  line = strip_line_terminator(line);
  if (is_blank_line(line)) return LineOutcome::skipped;
  const std::optional<Request> request = read_request(line);
  if (!request) return LineOutcome::skipped;
  answer_request(*request, output);
  output.flush();
  return request->method == "tools/list" ? LineOutcome::list_handled : LineOutcome::handled;
}

}  // namespace

LoopEnd run_message_loop(LineReader& input, json::ByteSink& output, bool exit_after_list) {
  for (;;) {
    std::string_view line;
    if (input.next_line(line) != LineStatus::line) return LoopEnd::input_ended;
    if (!json::is_valid_utf8(line)) return LoopEnd::input_ended;
    LineOutcome outcome = LineOutcome::skipped;
    try {
      outcome = handle_line(line, output);
    } catch (const std::bad_alloc&) {
      // A line too large to handle in the memory we have is treated like a
      // failed read: the lines before it are answered, nothing after it is.
      output.flush();
      return LoopEnd::input_ended;
    }
    if (exit_after_list && outcome == LineOutcome::list_handled) return LoopEnd::exit_after_list;
  }
}

}  // namespace vantix::stub
