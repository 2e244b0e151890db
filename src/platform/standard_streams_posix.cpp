/*
 * Moves bytes through read and write on a raw descriptor, retrying calls that a signal interrupts.
 */
#include <unistd.h>

#include <cerrno>

#include "platform/standard_streams.h"

namespace vantix::platform {

std::ptrdiff_t read_some(int fd, char* buffer, std::size_t size) noexcept {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    return got < 0 ? -1 : got;
  }
}

bool write_all(int fd, const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    // Zero counts as failure too: with bytes still left, retrying it could loop forever.
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace vantix::platform
