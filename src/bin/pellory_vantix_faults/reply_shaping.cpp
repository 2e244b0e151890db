/*
 * Rewrites reply text and ids with plain string functions that share no state. The framing
 * functions work on characters alone and parse no JSON, while the id functions first bring the id
 * to compact form, so that spacing does not affect the outcome.
 */
#include "reply_shaping.h"

#include "json/byte_sink.h"
#include "json/compact_text.h"
#include "json/reader.h"

namespace vantix::faults {
namespace {

void new_line(std::string& out, std::size_t depth) {
  out.push_back('\n');
  out.append(2 * depth, ' ');
}

std::string compact(std::string_view json_text) {
  json::StringSink sink;
  json::write_json_text_compact(json_text, sink);
  return sink.contents();
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// Tracks strings so that brackets, commas and colons inside them are copied untouched. For example
// {"a":[1,{}]} becomes the lines {, then "a": [ indented by 2, then 1, and {} each indented by 4,
// then ] indented by 2, then }.
std::string pretty_lines(std::string_view line) {
  std::string out;
  out.reserve(line.size() + line.size() / 4);
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (in_string) {
      out.push_back(c);
      // The character after a backslash is copied without being looked at, so \" does not end the
      // string.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    const bool opens = c == '{' || c == '[';
    const bool closes = c == '}' || c == ']';
    if (opens && i + 1 < line.size() && (line[i + 1] == '}' || line[i + 1] == ']')) {
      out.push_back(c);  // an empty object or array stays on its line
      out.push_back(line[++i]);
    } else if (opens) {
      out.push_back(c);
      new_line(out, ++depth);
    } else if (closes) {
      new_line(out, depth > 0 ? --depth : 0);
      out.push_back(c);
    } else if (c == ',') {
      out.push_back(c);
      new_line(out, depth);
    } else if (c == ':') {
      out.append(": ");
    } else {
      if (c == '"') in_string = true;
      out.push_back(c);
    }
  }
  out.push_back('\n');
  return out;
}

void insert_invalid_utf8(std::string& text) {
  const std::size_t quote = text.rfind('"');
  if (quote == std::string::npos) return;
  text.insert(quote, 1, '\xFF');
}

std::string with_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// For "abcdef\r\n" the line feed is at 7, the carriage return lowers end to 6, and "abc" is
// returned. An odd length rounds down, and the view points into the caller's text.
std::string_view first_half_line(std::string_view text) {
  std::size_t end = std::min(text.find('\n'), text.size());
  if (end > 0 && end < text.size() && text[end - 1] == '\r') --end;  // the terminator is CR LF
  return text.substr(0, end / 2);
}

std::string id_of_flipped_type(std::string_view id) {
  std::string written = compact(id);
  if (written.empty()) return written;
  const char first = written.front();
  if (first == '-' || (first >= '0' && first <= '9')) return '"' + written + '"';
  if (first == '"') {
    const std::string_view inner = std::string_view(written).substr(1, written.size() - 2);
    const auto number = json::parse_json_text(inner);
    // A string with white space at either end keeps its type: "5" becomes 5, but " 5" stays a
    // string.
    const bool bare =
        !inner.empty() && !is_json_space(inner.front()) && !is_json_space(inner.back());
    if (bare && number && number->kind() == json::Kind::number) {
      return compact(inner);
    }
  }
  return written;
}

// The second constant is needed only when the request's own id is already the first.
std::string other_id(std::string_view id) {
  constexpr std::string_view kWrongId = R"("vantix-wrong-id")";
  return compact(id) == kWrongId ? std::string(R"("vantix-wrong-id-2")") : std::string(kWrongId);
}

}  // namespace vantix::faults
