// Fuzzes how the conformance runner shows the end of a client's standard
// error (printable_tail): the input is what the client wrote. Checked
// besides crashes:
// - no more lines than the bound, and no line longer than its bytes could
//   make once escaped (\xNN for each);
// - every line is UTF-8 with no control byte but tab and no C1 control, so
//   nothing the client wrote can drive the reader's terminal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/utf8.h"
#include "printable_text.h"

namespace {

void require(bool property) {
  if (!property) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr vantix::conform::TailBounds kBounds{.lines = 4, .bytes = 64};
  const vantix::conform::TextTail tail = vantix::conform::printable_tail(text, kBounds);
  require(tail.lines.size() <= kBounds.lines);
  for (const std::string& line : tail.lines) {
    require(line.size() <= 4 * kBounds.bytes);
    require(vantix::json::is_valid_utf8(line));
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto byte = static_cast<unsigned char>(line[i]);
      require(byte >= 0x20 || byte == '\t');
      require(byte != 0x7F);
      // U+0080..U+009F are C2 80..C2 9F in UTF-8.
      require(!(byte == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) <= 0x9F));
    }
  }
  return 0;
}
