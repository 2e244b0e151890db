// Reshaping the bytes of a reply: the framing and id faults, applied to the
// line the stub core would have written.
#pragma once

#include <string>
#include <string_view>

namespace vantix::faults {

// The compact JSON text `line` (no line feed) written across several lines,
// two spaces per level, ending with a line feed. Empty objects and arrays
// stay as they are.
std::string pretty_lines(std::string_view line);

// Puts the byte 0xFF, never valid in UTF-8, before the last quotation mark of
// `text`: inside the last string of a reply (the echoed text of tools/call).
void insert_invalid_utf8(std::string& text);

// Every line feed in `text` preceded by a carriage return.
std::string with_crlf(std::string_view text);

// The first half of the first line in `text`, its terminator (LF or CR LF)
// left out.
std::string_view first_half_line(std::string_view text);

// The JSON text of an id of the other type for `id` (a JSON text): a number
// becomes the string of its compact form, a string that holds a JSON number
// becomes that number; any other id stays as it is.
std::string id_of_flipped_type(std::string_view id);

// The JSON text of an id that is not `id`.
std::string other_id(std::string_view id);

}  // namespace vantix::faults
