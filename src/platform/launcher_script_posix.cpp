#include <fstream>

#include "platform/launcher_script.h"
#include "platform/run_files.h"

namespace vantix::platform {
namespace {

// 'text' for the shell: everything literal, a ' written as '\''.
std::string single_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

std::optional<std::string> write_launcher(const std::string& base,
                                          const std::vector<std::string>& command,
                                          std::string& error) {
  std::string script = "#!/bin/sh\nexec";
  for (const std::string& word : command) {
    if (word.find('\0') != std::string::npos) {
      error = "an argument holds a NUL byte";
      return std::nullopt;
    }
    script += " " + single_quoted(word);
  }
  script += "\n";
  {
    std::ofstream file(base, std::ios::binary | std::ios::trunc);
    file << script;
    if (!file.flush()) {
      error = "cannot write " + base;
      return std::nullopt;
    }
  }
  if (!make_owner_executable(base)) {
    error = "cannot make " + base + " executable";
    return std::nullopt;
  }
  return base;
}

}  // namespace vantix::platform
