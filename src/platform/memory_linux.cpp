/*
 * Grows a buffer in one of three ways, chosen from its old and new capacity: remapping, a first
 * mapping with one copy, or realloc. Capacity alone tells how the memory was obtained, so data_
 * and capacity_ must change together, or the destructor would release it the wrong way.
 */
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/memory.h"

namespace vantix::platform {
namespace {

// Capacity only grows, so a buffer is its own mapping exactly when its
// capacity reached the threshold; nothing else needs to record it.
bool is_mapped(std::size_t capacity) noexcept { return capacity >= kHugePageHintBytes; }

}  // namespace

void advise_huge_pages(void* data, std::size_t size) noexcept {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  // Rounds the start up and the end down to 2 MiB: a 5 MiB buffer starting at 3 MiB gives the
  // range from 4 to 8 MiB.
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
  if (first >= last) return;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

GrowingBuffer::~GrowingBuffer() {
  if (is_mapped(capacity_)) {
    ::munmap(data_, capacity_);
  } else {
    std::free(data_);  // NOLINT(cppcoreguidelines-no-malloc)
  }
}

bool GrowingBuffer::grow(std::size_t capacity) noexcept {
  void* bigger = nullptr;
  if (is_mapped(capacity_)) {
    bigger = ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
    if (bigger == MAP_FAILED) return false;
  } else if (is_mapped(capacity)) {
    bigger = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bigger == MAP_FAILED) return false;
    // Before the copy, since the hint counts when pages are first touched.
    advise_huge_pages(bigger, capacity);
    if (capacity_ > 0) std::memcpy(bigger, data_, capacity_);
    std::free(data_);  // NOLINT(cppcoreguidelines-no-malloc)
  } else {
    // On failure realloc leaves the old block valid, so the buffer stays as it was.
    bigger = std::realloc(data_, capacity);  // NOLINT(cppcoreguidelines-no-malloc)
    if (bigger == nullptr) return false;
  }
  data_ = static_cast<char*>(bigger);
  capacity_ = capacity;
  return true;
}

}  // namespace vantix::platform
