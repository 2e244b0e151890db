#include "json/compact_text.h"

#include <algorithm>
#include <optional>

#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace vantix::json {
namespace {

bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// True when the accepted `text` is its own compact form. The writer escapes
// only quotation marks, backslashes and control characters, none of which
// stands raw in an accepted string; nineteen digits always fit the unsigned
// integer they are read as, and are written back as the same digits (an
// accepted integer has no leading zero).
bool is_compact_already(std::string_view text) noexcept {
  if (text.empty()) return false;
  if (text.front() == '"') return text.find('\\') == std::string_view::npos;
  if (is_ascii_digit(text.front())) {
    return text.size() <= 19 && std::all_of(text.begin(), text.end(), is_ascii_digit);
  }
  return text == "null" || text == "true" || text == "false";
}

}  // namespace

bool write_json_text_compact(std::string_view text, ByteSink& sink) {
  if (is_compact_already(text)) return sink.append(text);
  const std::optional<Value> value = parse_json_text(text);
  return value && write_json_compact(*value, sink);
}

}  // namespace vantix::json
