// Text a client wrote, made safe to print on a terminal or in a CI log:
// the tail of its standard error, each line with its control bytes, C1
// controls and bytes that are not UTF-8 written as \xNN, so that no escape
// sequence the client wrote reaches the reader's terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantix::conform {

struct TextTail {
  std::vector<std::string> lines;  // printable, oldest first
  bool cut = false;                // earlier text was left out
};

struct TailBounds {
  std::size_t lines = 10;
  std::size_t bytes = 2048;
};

// The last lines of `text` within both bounds; a line the byte bound cuts
// through is left out, unless it is the only one.
TextTail printable_tail(std::string_view text, TailBounds bounds);

// One line made printable: tabs kept, every other control byte, C1 control
// and byte that is not UTF-8 written as \xNN.
std::string printable_line(std::string_view line);

}  // namespace vantix::conform
