// A run of the companion with --journal: the faulted loop with the journal
// watching, then the end the loop asked for, recorded.
#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "journal.h"

namespace vantix::faults {

// Opens the journal (a usage error, status 2, when it cannot be opened),
// serves the session and ends the process as the loop says. `arguments` are
// all of them, argv[0] first, for the start event.
[[noreturn]] void serve_with_journal(const JournalOption& option,
                                     const std::vector<const char*>& arguments,
                                     const CommandLine& command_line, std::string_view version,
                                     void (*pause)(std::chrono::milliseconds));

}  // namespace vantix::faults
