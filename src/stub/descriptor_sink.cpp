#include "stub/descriptor_sink.h"

#include <unistd.h>

#include <cerrno>

namespace vantix::stub {

// Large enough that a typical reply is one write(2), small enough to stay out
// of the start-up footprint.
constexpr std::size_t kOutputBufferBytes = std::size_t{64} * 1024;

DescriptorSink::DescriptorSink(int fd) : ByteSink(kOutputBufferBytes), fd_(fd) {}

bool DescriptorSink::drain(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace vantix::stub
