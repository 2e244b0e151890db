#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "platform/standard_handles_windows.h"
#include "platform/standard_streams.h"

namespace vantix::platform {
namespace {

// ReadFile and WriteFile take a 32-bit count; larger requests go in pieces.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

}  // namespace

HANDLE handle_of_descriptor(int fd) noexcept {
  switch (fd) {
    case kStandardInput: return ::GetStdHandle(STD_INPUT_HANDLE);
    case kStandardOutput: return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case kStandardError: return ::GetStdHandle(STD_ERROR_HANDLE);
    default: break;
  }
  const std::intptr_t handle = ::_get_osfhandle(fd);
  return handle == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

// ReadFile is never interrupted by a signal, so there is nothing to retry. A
// pipe whose writer has gone reports ERROR_BROKEN_PIPE: that is the end of
// input, as read(2) returning 0 is on POSIX.
std::ptrdiff_t read_some(int fd, char* buffer, std::size_t size) noexcept {
  const HANDLE handle = handle_of_descriptor(fd);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return -1;
  DWORD got = 0;
  const auto wanted = static_cast<DWORD>(std::min(size, kLargestTransfer));
  if (::ReadFile(handle, buffer, wanted, &got, nullptr) != FALSE) return got;
  const DWORD error = ::GetLastError();
  return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : -1;
}

// A pipe whose reader has gone fails with ERROR_NO_DATA (Windows has no
// SIGPIPE): that is a failed write, as EPIPE is on POSIX.
bool write_all(int fd, const char* data, std::size_t size) noexcept {
  const HANDLE handle = handle_of_descriptor(fd);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
  while (size > 0) {
    DWORD written = 0;
    const auto piece = static_cast<DWORD>(std::min(size, kLargestTransfer));
    if (::WriteFile(handle, data, piece, &written, nullptr) == FALSE || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace vantix::platform
