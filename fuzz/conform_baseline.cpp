// Fuzzes the conformance runner's baseline reader (--expected-failures):
// the input is the file's text. Checked besides crashes:
// - a refusal names the file and a line within the text;
// - every entry read has a scenario name without a colon, and its line is
//   one of the text's lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "baseline.h"

namespace {

void require(bool property) {
  if (!property) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  std::string error;
  const auto baseline = vantix::conform::parse_baseline(text, "f.yml", error);
  if (!baseline) {
    require(error.starts_with("f.yml:"));
    const std::size_t line = std::stoul(error.substr(6));
    require(line >= 1 && line <= lines);
    return 0;
  }
  for (const auto& entry : baseline->entries) {
    require(!entry.scenario.empty() && entry.scenario.find(':') == std::string::npos);
    require(entry.line >= 1 && entry.line <= lines);
  }
  return 0;
}
