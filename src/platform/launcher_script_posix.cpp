#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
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
  // Close-on-exec: a client started by another job while this file is
  // open for writing must not inherit it, or executing the script fails
  // with ETXTBSY ("Text file busy").
  const int fd = ::open(base.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || !write_all(fd, script)) {
    if (fd >= 0) ::close(fd);
    error = "cannot write " + base;
    return std::nullopt;
  }
  if (::close(fd) != 0) {
    error = "cannot write " + base;
    return std::nullopt;
  }
  if (!make_owner_executable(base)) {
    error = "cannot make " + base + " executable";
    return std::nullopt;
  }
  return base;
}

}  // namespace vantix::platform
