// Eight bytes at a time: tests on a little-endian 64-bit word that mark the
// bytes that match with their high bit. The lowest marked byte is always the
// first match; bytes above it may be marked falsely, never bytes below it. So
// first_marked_byte() of a non-zero mask is exact, which is all callers use.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vantix::json::swar {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

inline std::uint64_t load_word(const char* bytes) noexcept {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

inline std::uint64_t bytes_equal_to(std::uint64_t word, unsigned char byte) noexcept {
  const std::uint64_t difference = word ^ (kOnes * byte);
  return (difference - kOnes) & ~difference & kHighBits;
}

// Bytes below `bound` (bound at most 0x80).
inline std::uint64_t bytes_below(std::uint64_t word, unsigned char bound) noexcept {
  return (word - kOnes * bound) & ~word & kHighBits;
}

inline std::uint64_t bytes_non_ascii(std::uint64_t word) noexcept { return word & kHighBits; }

inline std::size_t first_marked_byte(std::uint64_t mask) noexcept {
  return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
}

}  // namespace vantix::json::swar
