// Reading and writing the standard streams (or any descriptor) by the
// platform's own calls, without the C library's stream buffering.
#pragma once

#include <cstddef>

namespace vantix::platform {

// The descriptor numbers of the standard streams, the same on every platform
// (POSIX descriptors, the C runtime's numbers on Windows).
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Reads at most `size` bytes from `fd` into `buffer`; a read interrupted by a
// signal is retried. Returns the count read, 0 at the end of input, or -1
// when the read failed (on Windows, a pipe whose writer has gone is the end
// of input, not a failure).
std::ptrdiff_t read_some(int fd, char* buffer, std::size_t size) noexcept;

// Writes all `size` bytes at `data` to `fd`, resuming after interruptions and
// short writes. Returns false on any other failure (the reader has gone, a
// non-blocking descriptor is full, ...); the bytes not yet written are lost.
bool write_all(int fd, const char* data, std::size_t size) noexcept;

}  // namespace vantix::platform
