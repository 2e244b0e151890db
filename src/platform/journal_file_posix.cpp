/*
 * Opens a journal and appends records to it, relying on O_APPEND to put each write at the file's
 * current end. No state is kept here beyond the descriptor the caller holds.
 */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/journal_file.h"

namespace vantix::platform {

int open_journal(const char* path, const char*& error) noexcept {
  for (;;) {
    // The mode applies only when the file is created; an existing one keeps its own.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    error = std::strerror(errno);
    return -1;
  }
}

// One call, never resumed: a resumed write could land after another
// process's record and split this one in two.
bool append_record(int fd, const char* data, std::size_t size) noexcept {
  for (;;) {
    const ssize_t written = ::write(fd, data, size);
    // EINTR means no byte was written, so repeating the whole record cannot duplicate part of it.
    if (written < 0 && errno == EINTR) continue;
    return written >= 0 && static_cast<std::size_t>(written) == size;
  }
}

void sync_journal(int fd) noexcept {
#if defined(__APPLE__)
  ::fsync(fd);
#else
  ::fdatasync(fd);
#endif
}

std::uint64_t process_id() noexcept { return static_cast<std::uint64_t>(::getpid()); }

std::size_t bytes_waiting(int fd) noexcept {
  int waiting = 0;
  if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
  return static_cast<std::size_t>(waiting);
}

}  // namespace vantix::platform
