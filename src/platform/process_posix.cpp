#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/process.h"

namespace vantix::platform {
namespace {

// Opens /dev/null onto each of descriptors 0, 1 and 2 that is closed, lowest
// first, so that each lands on its own number.
bool fill_closed_standard_descriptors() noexcept {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Every lower descriptor is open by now, so open() returns exactly fd.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened != fd) {
      if (opened >= 0) ::close(opened);
      return false;
    }
  }
  return true;
}

}  // namespace

// Interrupt and termination signals keep the disposition the process
// inherited; only SIGPIPE, which would end it on a write nobody reads, is
// ignored.
bool prepare_standard_streams() noexcept {
  if (!fill_closed_standard_descriptors()) return false;
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

}  // namespace vantix::platform
