// Finding the bytes a JSON string must escape (a quotation mark, a
// backslash, a control character) a block of bytes at a time.
//
// Where the processor has SSE2 (every x86-64 processor) a block is sixteen
// bytes and its mask is exact in six instructions; elsewhere it is a 64-bit
// word tested with SWAR (swar.h), some fifteen instructions for eight
// bytes. A recorded message line has a quote every few bytes, so what an
// escape costs decides how fast such a line is escaped.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#else
#include "json/swar.h"
#endif

namespace vantix::json {

#if defined(__SSE2__)

inline constexpr std::size_t kEscapeBlockBytes = 16;

// The index of the first byte of the block at `p` that needs an escape, or
// kEscapeBlockBytes when none does. Reads kEscapeBlockBytes bytes.
inline std::size_t first_escape_in_block(const char* p) noexcept {
  __m128i bytes;
  std::memcpy(&bytes, p, sizeof bytes);  // an unaligned load
  // A byte below 0x20 is the one its minimum with 0x1F leaves unchanged.
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
  const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
  const auto mask = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), control)));
  return mask == 0 ? kEscapeBlockBytes : static_cast<std::size_t>(std::countr_zero(mask));
}

#else

inline constexpr std::size_t kEscapeBlockBytes = 8;

inline std::size_t first_escape_in_block(const char* p) noexcept {
  const std::uint64_t word = swar::load_word(p);
  const std::uint64_t mask = swar::bytes_equal_to(word, '"') | swar::bytes_equal_to(word, '\\') |
                             swar::bytes_below(word, 0x20);
  return mask == 0 ? kEscapeBlockBytes : swar::first_marked_byte(mask);
}

#endif

}  // namespace vantix::json
