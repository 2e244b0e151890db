// Rewriting a checked JSON text in its compact form.
#pragma once

#include <string_view>

#include "json/byte_sink.h"

namespace vantix::json {

// Writes the compact form of the value that `text` holds: the bytes
// write_json_compact gives for parse_json_text(text). Common scalars are in
// that form already and are copied as they stand (a string without escapes,
// a non-negative integer of at most 19 digits, true, false, null); anything
// else is read and written again. Returns false at the first write the sink
// refuses. REQUIRES: parse_json_text accepts `text`, and it has no
// whitespace around the value.
bool write_json_text_compact(std::string_view text, ByteSink& sink);

}  // namespace vantix::json
