// The end of a message line, as every loop over the core reads it.
#pragma once

#include <string_view>

namespace vantix::stub {

// Removes the line feed and, only then, one carriage return before it.
inline std::string_view strip_line_terminator(std::string_view line) noexcept {
  if (line.empty() || line.back() != '\n') return line;
  line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace vantix::stub
