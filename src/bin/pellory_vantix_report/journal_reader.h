// Reading journals back: the sessions they hold and each one's checks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/value.h"

namespace vantix::report {

struct Session {
  std::string journal;  // the file it was read from
  std::uint64_t pid = 0;
  std::string ended;        // "exit 0", "SIGTERM", or "" when neither was recorded
  bool incomplete = false;  // events were lost: a lost event, or a cut last line
  std::vector<json::Value> checks;  // conformance check objects, as recorded
};

// The sessions of one journal, in the order they started. On a line that
// is not an event, `error` gets "FILE:LINE: why" and nothing is returned;
// a last line without a line feed that is not a whole event is instead the
// trace of a process killed while writing it, and its session is marked
// incomplete.
std::optional<std::vector<Session>> read_sessions(const std::string& path, std::string& error);

}  // namespace vantix::report
