#include "stub/process_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace vantix::stub {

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

void ignore_broken_pipe_signal() noexcept { std::signal(SIGPIPE, SIG_IGN); }

// Status when descriptors 0 to 2 cannot be made safe to use (EX_OSERR).
constexpr int kStatusCannotStart = 71;

void prepare_process() noexcept {
  if (!fill_closed_standard_descriptors()) std::_Exit(kStatusCannotStart);
  ignore_broken_pipe_signal();
}

void exit_process(json::ByteSink& output, int status) {
  output.flush();
  std::exit(status);
}

}  // namespace vantix::stub
