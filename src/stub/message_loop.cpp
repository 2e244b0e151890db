/*
 * Answers one request per line: the line loop checks the UTF-8, the terminator is stripped, and
 * lines that are blank or cannot be read as a request are passed over without ending the loop.
 */
#include "stub/message_loop.h"

#include <optional>
#include <string_view>

#include "stub/answer.h"
#include "stub/blank_line.h"
#include "stub/line_loop.h"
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
  // The method name alone decides, so a tools/list message without an id counts as well. The flush
  // comes first, so the loop stops only after it.
  return request->method == "tools/list" ? LineOutcome::list_handled : LineOutcome::handled;
}

}  // namespace

LoopEnd run_message_loop(LineReader& input, json::ByteSink& output, bool exit_after_list) {
  const bool stopped = for_each_line(input, output, [&](std::string_view line) {
    return handle_line(line, output) == LineOutcome::list_handled && exit_after_list;
  });
  return stopped ? LoopEnd::exit_after_list : LoopEnd::input_ended;
}

}  // namespace vantix::stub
