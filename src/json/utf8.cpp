/*
 * Checks and decodes UTF-8. The validator skips ASCII in blocks and passes each non-ASCII lead to
 * the sequence check, which holds all the range rules and answers 0 for a malformed sequence. The
 * decoder repeats none of those checks, so its input must have passed them first.
 */
#include "json/utf8.h"

#include <cstring>

#include "json/swar.h"

namespace vantix::json {
namespace {

bool is_continuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

unsigned char byte_at(std::string_view bytes, std::size_t i) noexcept {
  return static_cast<unsigned char>(bytes[i]);
}

}  // namespace

// `bytes` must not be empty: the lead is read before any length test.
std::size_t utf8_sequence_length(std::string_view bytes) noexcept {
  const std::size_t available = bytes.size();
  const unsigned char lead = byte_at(bytes, 0);
  // Bytes past the end read as 0, which is no continuation byte.
  const unsigned char p[4] = {lead, available > 1 ? byte_at(bytes, 1) : std::uint8_t{0},
                              available > 2 ? byte_at(bytes, 2) : std::uint8_t{0},
                              available > 3 ? byte_at(bytes, 3) : std::uint8_t{0}};
  // C0 and C1 are left out because they could only encode values below 0x80, which fit in one
  // byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    return available >= 2 && is_continuation(p[1]) ? 2 : 0;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (available < 3 || !is_continuation(p[1]) || !is_continuation(p[2])) return 0;
    if (lead == 0xE0 && p[1] < 0xA0) return 0;   // overlong
    if (lead == 0xED && p[1] >= 0xA0) return 0;  // UTF-16 surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (available < 4 || !is_continuation(p[1]) || !is_continuation(p[2]) ||
        !is_continuation(p[3])) {
      return 0;
    }
    if (lead == 0xF0 && p[1] < 0x90) return 0;   // overlong
    if (lead == 0xF4 && p[1] >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;  // ASCII is not a multi-byte lead; 0x80-0xC1 and 0xF5-0xFF never lead
}

bool is_valid_utf8(std::string_view bytes) noexcept {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p != end) {
    // ASCII runs are the common case: check sixteen, then eight bytes at a time.
    while (end - p >= 16 &&
           swar::bytes_non_ascii(swar::load_word(p) | swar::load_word(p + 8)) == 0) {
      p += 16;
    }
    while (end - p >= 8 && swar::bytes_non_ascii(swar::load_word(p)) == 0) p += 8;
    // Left here is a tail under eight bytes or a word holding a non-ASCII byte, so ASCII before
    // that byte goes singly.
    if (p == end) break;
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    const std::size_t length = utf8_sequence_length({p, static_cast<std::size_t>(end - p)});
    if (length == 0) return false;
    p += length;
  }
  return true;
}

// The lead byte alone decides `*length`; continuation bytes are not checked.
char32_t decode_utf8(std::string_view bytes, std::size_t* length) noexcept {
  unsigned char p[4] = {};
  for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) p[i] = byte_at(bytes, i);
  if (p[0] < 0x80) {
    *length = 1;
    return p[0];
  }
  if (p[0] < 0xE0) {
    *length = 2;
    return (char32_t{p[0] & 0x1Fu} << 6) | (p[1] & 0x3Fu);
  }
  if (p[0] < 0xF0) {
    *length = 3;
    // E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC.
    return (char32_t{p[0] & 0x0Fu} << 12) | (char32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu);
  }
  *length = 4;
  return (char32_t{p[0] & 0x07u} << 18) | (char32_t{p[1] & 0x3Fu} << 12) |
         (char32_t{p[2] & 0x3Fu} << 6) | (p[3] & 0x3Fu);
}

}  // namespace vantix::json
