// ByteSink: where the writer puts bytes.
//
// A sink is a buffer with a drain. Appending copies into the buffer (inline,
// no virtual call); when the buffer is full, or on flush(), the buffered bytes
// go to drain(), which a concrete sink implements (a descriptor, a string, a
// test double). A piece larger than the whole buffer bypasses it. So a writer
// emits piece by piece and never holds more than one buffer of its output.
//
// A drain that fails refuses the write: append() and flush() return false, the
// buffered bytes are dropped (they could not be delivered), and the sink is
// ready to take later bytes again.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace vantix::json {

class ByteSink {
 public:
  explicit ByteSink(std::size_t capacity);
  virtual ~ByteSink();
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;

  bool append(const char* data, std::size_t size) {
    if (size <= capacity_ - used_) {
      // An empty piece may come without storage (a null data pointer).
      if (size != 0) std::memcpy(buffer_.get() + used_, data, size);
      used_ += size;
      return true;
    }
    return append_slow(data, size);
  }
  bool append(std::string_view bytes) { return append(bytes.data(), bytes.size()); }
  bool append(char byte) {
    if (used_ < capacity_) {
      buffer_[used_++] = byte;
      return true;
    }
    return append_slow(&byte, 1);
  }

  // Room for `size` bytes straight in the buffer, or nullptr when there is
  // not that much left (then use append()). Bytes put there count once
  // commit() is called with how many were put.
  char* direct_space(std::size_t size) noexcept {
    return size <= capacity_ - used_ ? buffer_.get() + used_ : nullptr;
  }
  void commit(std::size_t size) noexcept { used_ += size; }

  // Hands every buffered byte to drain(). Returns false when drain() refused.
  bool flush();

  std::size_t buffered() const noexcept { return used_; }

  // Makes the buffer at least `capacity` bytes, keeping what it holds: for a
  // sink that turns out to take more than it was made for. Throws
  // std::bad_alloc when there is no memory (the sink is then unchanged).
  void grow_buffer(std::size_t capacity);

 protected:
  // The bytes in the buffer, not drained yet.
  std::string_view buffered_bytes() const noexcept { return {buffer_.get(), used_}; }
  // Drops them undrained.
  void discard_buffered() noexcept { used_ = 0; }

  // Delivers bytes; returns false when they could not all be delivered.
  virtual bool drain(const char* data, std::size_t size) = 0;

 private:
  bool append_slow(const char* data, std::size_t size);

  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

// A sink that collects everything into a string (tests, fuzzing, benchmarks).
class StringSink final : public ByteSink {
 public:
  StringSink() : ByteSink(4096) {}
  // A larger buffer drains less often and lets longer texts be escaped
  // straight into it.
  explicit StringSink(std::size_t capacity) : ByteSink(capacity) {}
  // Everything appended so far.
  const std::string& contents() {
    flush();
    return contents_;
  }
  // The same, not copied out of the buffer while it all fits there; valid
  // until the next append or clear().
  std::string_view view() {
    if (contents_.empty()) return buffered_bytes();
    flush();
    return contents_;
  }
  void clear() {
    discard_buffered();
    contents_.clear();
  }

 protected:
  bool drain(const char* data, std::size_t size) override {
    contents_.append(data, size);
    return true;
  }

 private:
  std::string contents_;
};

}  // namespace vantix::json
