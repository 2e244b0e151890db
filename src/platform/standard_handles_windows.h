// The Win32 handle behind a C runtime descriptor (Windows only).
#pragma once

#include <windows.h>

namespace vantix::platform {

// The handle that descriptor `fd` reads and writes: for the standard streams
// the process's standard handle (which process set-up may have replaced with
// the null device), for any other descriptor the C runtime's handle.
// INVALID_HANDLE_VALUE when there is none.
HANDLE handle_of_descriptor(int fd) noexcept;

}  // namespace vantix::platform
