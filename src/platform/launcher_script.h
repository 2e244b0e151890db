// A file a client can start with no arguments and no environment that runs
// a fixed command line: how the conformance runner hands a client one path
// to a server whose whole plan travels inside it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantix::platform {

// Writes the launcher at `base` (POSIX: `base` itself, a #!/bin/sh script
// that execs the command, every argument single-quoted; Windows: base +
// ".cmd", every argument double-quoted, for cmd.exe, which CreateProcess
// runs for it). Returns its path, or nullopt with `error`.
std::optional<std::string> write_launcher(const std::string& base,
                                          const std::vector<std::string>& command,
                                          std::string& error);

}  // namespace vantix::platform
