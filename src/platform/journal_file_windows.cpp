#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <string>

#include "platform/journal_file.h"
#include "platform/standard_handles_windows.h"

namespace vantix::platform {
namespace {

// UTF-8 to UTF-16; empty when `utf8` is not valid UTF-8.
std::wstring to_wide(const char* utf8) {
  const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), length) !=
      length) {
    return {};
  }
  wide.resize(static_cast<std::size_t>(length) - 1);
  return wide;
}

}  // namespace

// The C runtime's append mode seeks to the end before each write; files
// have no owner-only mode here, so the file gets the user's default access.
int open_journal(const char* path, const char*& error) noexcept {
  try {
    const std::wstring wide = to_wide(path);
    if (wide.empty()) {
      error = "not a valid path";
      return -1;
    }
    const int fd = ::_wopen(wide.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY |
                                              _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) error = "cannot be opened for appending";
    return fd;
  } catch (...) {
    error = "out of memory";
    return -1;
  }
}

bool append_record(int fd, const char* data, std::size_t size) noexcept {
  if (size > 0x7fffffffU) return false;
  return ::_write(fd, data, static_cast<unsigned>(size)) == static_cast<int>(size);
}

void sync_journal(int fd) noexcept { ::_commit(fd); }

std::uint64_t process_id() noexcept { return ::GetCurrentProcessId(); }

std::size_t bytes_waiting(int fd) noexcept {
  DWORD available = 0;
  if (::PeekNamedPipe(handle_of_descriptor(fd), nullptr, 0, nullptr, &available, nullptr) ==
      FALSE) {
    return 0;
  }
  return available;
}

}  // namespace vantix::platform
