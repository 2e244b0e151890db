#include "stub/descriptor_sink.h"

#include "platform/standard_streams.h"

namespace vantix::stub {

// Large enough that a typical reply is one write(2), small enough to stay out
// of the start-up footprint.
constexpr std::size_t kOutputBufferBytes = std::size_t{64} * 1024;

DescriptorSink::DescriptorSink(int fd) : ByteSink(kOutputBufferBytes), fd_(fd) {}

bool DescriptorSink::drain(const char* data, std::size_t size) {
  return platform::write_all(fd_, data, size);
}

}  // namespace vantix::stub
