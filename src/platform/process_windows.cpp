#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <array>

#include "platform/process.h"
#include "platform/standard_handles_windows.h"
#include "platform/standard_streams.h"

namespace vantix::platform {
namespace {

struct StandardStream {
  int fd;
  DWORD handle_id;
};

constexpr std::array<StandardStream, 3> kStandardStreams = {{
    {kStandardInput, STD_INPUT_HANDLE},
    {kStandardOutput, STD_OUTPUT_HANDLE},
    {kStandardError, STD_ERROR_HANDLE},
}};

// A handle that names nothing: none was inherited, or it is not a file,
// pipe, console or device the process can use.
bool is_closed(HANDLE handle) noexcept {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
  ::SetLastError(NO_ERROR);
  return ::GetFileType(handle) == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR;
}

// Gives a closed standard stream the null device. The streams are read and
// written through their standard handles (see handle_of_descriptor), so the
// handle is what needs replacing; the C runtime's own descriptor for it stays
// as the runtime set it up.
bool fill_with_null_device(const StandardStream& stream) noexcept {
  const HANDLE null_device =
      ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (null_device == INVALID_HANDLE_VALUE) return false;
  return ::SetStdHandle(stream.handle_id, null_device) != FALSE;
}

}  // namespace

// Windows has no SIGPIPE: a write to a pipe without a reader already fails
// and is reported by write_all. What it needs instead is binary mode, so that
// the C runtime never turns "\n" into "\r\n" on any stream it writes.
bool prepare_standard_streams() noexcept {
  for (const StandardStream& stream : kStandardStreams) {
    if (is_closed(::GetStdHandle(stream.handle_id))) {
      if (!fill_with_null_device(stream)) return false;
    } else {
      ::_setmode(stream.fd, _O_BINARY);
    }
  }
  return true;
}

}  // namespace vantix::platform
