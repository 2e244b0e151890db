// The compact writer: a value to the bytes of its JSON text, with no
// whitespace anywhere, members in insertion order, and exact escaping.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "json/byte_sink.h"
#include "json/value.h"

namespace vantix::json {

// Writes the compact form of `value` to `sink`, without a line terminator.
// Returns false at the first write the sink refuses; bytes written before it
// stay written.
bool write_json_compact(const Value& value, ByteSink& sink);

// Writes `text` (UTF-8) as one JSON string, quotation marks included, with
// the same escaping as string values get. Returns false like the above.
bool write_json_string(std::string_view text, ByteSink& sink);
// The same for the text made of `pieces` one after the other, without
// joining them first.
bool write_json_string(std::span<const std::string_view> pieces, ByteSink& sink);

// Convenience for tests and tools: the compact text as a string.
std::string to_compact_string(const Value& value);

// The written form of a finite double (shortest round-trip digits, fixed
// notation for decimal exponents -5 to 15, scientific otherwise).
// Writes at most kMaxDoubleChars bytes to `out` and returns how many.
inline constexpr std::size_t kMaxDoubleChars = 24;
std::size_t format_double(double value, char* out);

}  // namespace vantix::json
