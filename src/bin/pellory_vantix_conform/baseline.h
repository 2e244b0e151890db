// --expected-failures FILE: the known failures of a client, in the form the
// official conformance suite reads for its baselines (a subset of YAML):
//
//   # why the list exists
//   client:
//     - scenario-name            # the whole scenario fails
//     - scenario-name:check-id   # only that check fails
//
// A line is blank, a comment, `client:`, or a list item under it; anything
// else is refused with FILE:LINE.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantix::conform {

struct BaselineEntry {
  std::string scenario;
  std::string check;  // empty: the whole scenario
  std::size_t line = 0;
};

struct Baseline {
  std::vector<BaselineEntry> entries;
};

// Reads the text of a baseline; `file` names it in the error, which reads
// "FILE:LINE: why".
std::optional<Baseline> parse_baseline(std::string_view text, std::string_view file,
                                       std::string& error);

}  // namespace vantix::conform
