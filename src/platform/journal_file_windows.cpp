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

// Opened for appending only (FILE_APPEND_DATA without FILE_WRITE_DATA):
// every WriteFile then lands at the end of the file as one piece, whatever
// other processes append meanwhile. The C runtime's own append mode seeks to
// the end and then writes, two steps another writer can come between, which
// lets sixteen companions sharing a journal cut each other's lines. Files
// have no owner-only mode here, so the file gets the user's default access.
int open_journal(const char* path, const char*& error) noexcept {
  try {
    const std::wstring wide = to_wide(path);
    if (wide.empty()) {
      error = "not a valid path";
      return -1;
    }
    HANDLE file = ::CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      error = "cannot be opened for appending";
      return -1;
    }
    // No _O_APPEND: the handle appends by itself, and the runtime must not
    // move a file pointer that appending ignores anyway.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      ::CloseHandle(file);
      error = "cannot be opened for appending";
    }
    return fd;
  } catch (...) {
    error = "out of memory";
    return -1;
  }
}

// One WriteFile for the whole record, so that it is appended in one piece.
bool append_record(int fd, const char* data, std::size_t size) noexcept {
  if (size > 0x7fffffffU) return false;
  const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  return ::WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) != 0 &&
         written == size;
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
