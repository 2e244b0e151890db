// UTF-8 validation and decoding (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantix::json {

bool is_valid_utf8(std::string_view bytes) noexcept;

// Length of the valid UTF-8 sequence at the start of `bytes` whose first byte
// is not ASCII, or 0 when it is not a valid sequence.
std::size_t utf8_sequence_length(std::string_view bytes) noexcept;

// Decodes the valid sequence at the start of `bytes`. REQUIRES: valid UTF-8.
char32_t decode_utf8(std::string_view bytes, std::size_t* length) noexcept;

// Appends the UTF-8 form of a code point (not a surrogate, at most U+10FFFF).
template <typename String>
void append_utf8(String& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace vantix::json
