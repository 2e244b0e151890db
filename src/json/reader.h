// The strict reader: one JSON text (RFC 8259) to one value, or a rejection.
#pragma once

#include <optional>
#include <string_view>

#include "json/value.h"

namespace vantix::json {

// Nesting limit: 127 open arrays or objects are accepted, the 128th rejects.
inline constexpr int kMaxNestingDepth = 127;

// Reads `text` as exactly one JSON value with optional whitespace (space, tab,
// line feed, carriage return) around it. Returns nothing when the text is not
// acceptable: bad syntax, a number out of range, a bad escape or unpaired
// surrogate, bytes that are not valid UTF-8, nesting deeper than the limit, or
// anything but whitespace after the value. Duplicate keys keep the position of
// their first occurrence and the value of their last.
std::optional<Value> parse_json_text(std::string_view text);

}  // namespace vantix::json
