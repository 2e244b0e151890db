#include "json/byte_sink.h"

namespace vantix::json {

ByteSink::ByteSink(std::size_t capacity)
    // Not zero-filled: only the bytes written are ever read, and untouched
    // pages of a large buffer then cost nothing at start-up.
    : buffer_(std::make_unique_for_overwrite<char[]>(capacity)), capacity_(capacity) {}

ByteSink::~ByteSink() = default;

void ByteSink::grow_buffer(std::size_t capacity) {
  if (capacity <= capacity_) return;
  auto grown = std::make_unique_for_overwrite<char[]>(capacity);
  if (used_ != 0) std::memcpy(grown.get(), buffer_.get(), used_);
  buffer_ = std::move(grown);
  capacity_ = capacity;
}

bool ByteSink::flush() {
  if (used_ == 0) return true;
  const std::size_t size = used_;
  used_ = 0;  // delivered or dropped: either way the buffer is free again
  return drain(buffer_.get(), size);
}

bool ByteSink::append_slow(const char* data, std::size_t size) {
  if (!flush()) return false;
  if (size >= capacity_) return drain(data, size);  // too big to buffer: hand it on whole
  std::memcpy(buffer_.get(), data, size);
  used_ = size;
  return true;
}

}  // namespace vantix::json
