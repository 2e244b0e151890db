/*
 * Makes and removes scratch directories and finds the running program through POSIX calls and
 * std::filesystem, with removal discarding its errors.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <array>
#include <vector>

#include "platform/run_files.h"

namespace vantix::platform {

std::optional<std::string> make_private_directory(const std::string& prefix, std::string& error) {
  const char* tmp = std::getenv("TMPDIR");
  // An unset, empty or relative TMPDIR gives way to /tmp. Trailing slashes are then dropped:
  // "/var/tmp//" becomes "/var/tmp", while a lone "/" stays.
  std::string base = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string pattern = base + "/" + prefix + "XXXXXX";
  // mkdtemp overwrites the six X's in place, so it needs a writable copy with its own terminator.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp makes it with mode 0700: no other user can list or enter it.
  if (::mkdtemp(buffer.data()) == nullptr) {
    error = "cannot make a directory under " + base + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return std::string(buffer.data());
}

void remove_tree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string own_executable_path(const char* argv0) {
#if defined(__linux__)
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self.string();
#endif
  if (argv0 == nullptr) return {};
  std::array<char, PATH_MAX> resolved{};
  // realpath resolves against the current directory and does not search PATH; when it fails, argv0
  // is returned as given and may be relative.
  if (::realpath(argv0, resolved.data()) != nullptr) return resolved.data();
  return argv0;
}

bool make_owner_executable(const std::string& path) { return ::chmod(path.c_str(), 0700) == 0; }

char path_separator() noexcept { return '/'; }

}  // namespace vantix::platform
