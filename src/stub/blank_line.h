#pragma once

#include <string_view>

namespace vantix::stub {

// True when the line is empty or every character in it has the Unicode
// White_Space property. REQUIRES: the line is valid UTF-8.
bool is_blank_line(std::string_view line) noexcept;

}  // namespace vantix::stub
