// Memory for very large buffers: a line of many MiB, a string decoded from
// one. Where the platform allows, such buffers get huge pages and grow
// without being copied; elsewhere they are plain heap memory.
#pragma once

#include <cstddef>

namespace vantix::platform {

// Buffers at least this large are worth a hint or a mapping of their own.
inline constexpr std::size_t kHugePageHintBytes = std::size_t{4} << 20;

// Asks the kernel to back the 2 MiB-aligned part of [data, data + size) with
// huge pages when it is first touched: one page fault per 2 MiB instead of
// one per 4 KiB, which is what filling a multi-MiB line or string costs most.
// Only a hint: where the platform does not offer it, nothing changes.
void advise_huge_pages(void* data, std::size_t size) noexcept;

// A byte buffer that only grows, for input of any length.
//
// Linux: heap memory (malloc, realloc) below kHugePageHintBytes; from there a
// mapping of its own, advised to use huge pages and grown by remapping, so
// that it is never copied to grow again. Elsewhere: malloc and realloc.
class GrowingBuffer {
 public:
  GrowingBuffer() = default;
  ~GrowingBuffer();
  GrowingBuffer(const GrowingBuffer&) = delete;
  GrowingBuffer& operator=(const GrowingBuffer&) = delete;

  char* data() const noexcept { return data_; }
  std::size_t capacity() const noexcept { return capacity_; }

  // Grows to `capacity` bytes, keeping every byte it held.
  // REQUIRES: capacity > this->capacity().
  // Returns false when there is no memory; the buffer is then unchanged.
  bool grow(std::size_t capacity) noexcept;

 private:
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
};

}  // namespace vantix::platform
