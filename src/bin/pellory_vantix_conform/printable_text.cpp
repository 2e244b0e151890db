/*
 * Makes client output printable: printable_tail picks the last lines within the byte and line
 * bounds, and printable_line rewrites each one. The bounds apply to the raw text before escaping,
 * so the result can be longer than the byte bound, up to four characters for one byte.
 */
#include "printable_text.h"

#include <algorithm>
#include <array>

#include "json/utf8.h"

namespace vantix::conform {
namespace {

// Always two digits: 0x07 becomes \x07 and 0x1B becomes \x1b.
void append_escaped(std::string& out, unsigned char byte) {
  constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                         '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  out += "\\x";
  out += kHex[byte >> 4U];
  out += kHex[byte & 0x0FU];
}

}  // namespace

std::string printable_line(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte < 0x80) {
      if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
        append_escaped(out, byte);
      } else {
        out.push_back(static_cast<char>(byte));
      }
      ++i;
      continue;
    }
    // A length of 0 marks a byte that starts no valid sequence; it is escaped alone and reading
    // resumes at the next byte.
    const std::size_t length = json::utf8_sequence_length(line.substr(i));
    std::size_t decoded = 0;
    const char32_t code_point = length == 0 ? 0 : json::decode_utf8(line.substr(i, length), &decoded);
    // U+0080..U+009F are the C1 controls: a terminal may act on them.
    if (length == 0 || (code_point >= 0x80 && code_point <= 0x9F)) {
      // Each byte gets its own escape: U+009B, bytes C2 9B, becomes \xc2\x9b.
      for (std::size_t k = 0; k < std::max<std::size_t>(length, 1); ++k) {
        append_escaped(out, static_cast<unsigned char>(line[i + k]));
      }
      i += std::max<std::size_t>(length, 1);
      continue;
    }
    out.append(line.substr(i, length));
    i += length;
  }
  return out;
}

TextTail printable_tail(std::string_view text, TailBounds bounds) {
  TextTail tail;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.size() > bounds.bytes) {
    text = text.substr(text.size() - bounds.bytes);
    tail.cut = true;
    const std::size_t line_end = text.find('\n');
    if (line_end != std::string_view::npos) text = text.substr(line_end + 1);
  }
  // Taken from the end, then put back in order.
  while (!text.empty()) {
    const std::size_t line_start = text.rfind('\n');
    std::string_view line = line_start == std::string_view::npos ? text : text.substr(line_start + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Tested before the push, so the line bound sets `cut` only if a further line exists: 10 lines
    // under a bound of 10 are not cut.
    if (tail.lines.size() == bounds.lines) {
      tail.cut = true;
      break;
    }
    tail.lines.push_back(printable_line(line));
    text = line_start == std::string_view::npos ? std::string_view() : text.substr(0, line_start);
  }
  std::reverse(tail.lines.begin(), tail.lines.end());
  return tail;
}

}  // namespace vantix::conform
