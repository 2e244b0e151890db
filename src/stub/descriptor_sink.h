// DescriptorSink: the server's buffered standard output.
#pragma once

#include "json/byte_sink.h"

namespace vantix::stub {

// Buffers output and writes it to a descriptor on flush (or when the buffer
// fills), through platform::write_all. Interrupted and short writes are
// resumed. Any other failure (the reader has gone, EAGAIN on a non-blocking
// descriptor, ...) drops the bytes of that drain and reports the refusal; the
// next drain tries again.
class DescriptorSink final : public json::ByteSink {
 public:
  explicit DescriptorSink(int fd);

 protected:
  bool drain(const char* data, std::size_t size) override;

 private:
  int fd_;
};

}  // namespace vantix::stub
