/*
 * Tests a line for white space by decoding one character at a time, stopping at the first other
 * character.
 */
#include "stub/blank_line.h"

#include "json/utf8.h"

namespace vantix::stub {
namespace {

bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_blank_line(std::string_view line) noexcept {
  while (!line.empty()) {
    std::size_t length = 0;
    if (!is_white_space(json::decode_utf8(line, &length))) return false;
    // Steps by whole characters: U+3000, for instance, takes three bytes.
    line.remove_prefix(length);
  }
  return true;
}

}  // namespace vantix::stub
