/*
 * Grows a byte buffer with the C allocator; the huge-page hint does nothing here.
 */
#include <cstdlib>

#include "platform/memory.h"

namespace vantix::platform {

void advise_huge_pages(void* /*data*/, std::size_t /*size*/) noexcept {}

GrowingBuffer::~GrowingBuffer() {
  std::free(data_);  // NOLINT(cppcoreguidelines-no-malloc)
}

bool GrowingBuffer::grow(std::size_t capacity) noexcept {
  void* bigger = std::realloc(data_, capacity);  // NOLINT(cppcoreguidelines-no-malloc)
  // A failed realloc leaves the old block allocated, so data_ and capacity_ must keep describing
  // it.
  if (bigger == nullptr) return false;
  data_ = static_cast<char*>(bigger);
  capacity_ = capacity;
  return true;
}

}  // namespace vantix::platform
