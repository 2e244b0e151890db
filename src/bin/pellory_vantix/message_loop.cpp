#include "message_loop.h"

#include <new>
#include <optional>
#include <string_view>

#include "blank_line.h"
#include "envelopes.h"
#include "json/object.h"
#include "json/reader.h"
#include "json/utf8.h"
#include "method_result.h"

namespace vantix::server {
namespace {

using json::Value;

// Removes the line feed and, only then, one carriage return before it.
std::string_view strip_line_terminator(std::string_view line) noexcept {
  if (line.empty() || line.back() != '\n') return line;
  line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string_view method_name(const Value& message) noexcept {
  const Value* method = json::object_get(message, "method");
  return method != nullptr && method->is_string() ? std::string_view(method->as_string())
                                                  : std::string_view();
}

// Writes what one parsed message calls for: a reply when it carries an id,
// then the stub notification after initialize.
void answer_message(Value& message, std::string_view method, json::ByteSink& output) {
  const std::optional<Value> result = method_result(method, message);
  if (const Value* id = json::object_get(message, "id")) {
    if (result) {
      write_success_reply(*id, *result, output);
    } else {
      write_method_not_found(*id, output);
    }
  }
  if (method == "initialize") write_stub_notification(output);
}

enum class LineOutcome { handled, skipped, list_handled };

LineOutcome handle_line(std::string_view line, json::ByteSink& output) {
  line = strip_line_terminator(line);
  if (is_blank_line(line)) return LineOutcome::skipped;
  std::optional<Value> message = json::parse_json_text(line);
  if (!message) return LineOutcome::skipped;
  const std::string_view method = method_name(*message);
  answer_message(*message, method, output);
  output.flush();
  return method == "tools/list" ? LineOutcome::list_handled : LineOutcome::handled;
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

}  // namespace vantix::server
