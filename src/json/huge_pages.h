// A hint for very large buffers: back them with transparent huge pages.
#pragma once

#include <cstddef>

namespace vantix::json {

// Buffers at least this large are worth the hint.
inline constexpr std::size_t kHugePageHintBytes = std::size_t{4} << 20;

// Asks the kernel to back the 2 MiB-aligned part of [data, data + size) with
// huge pages when it is first touched: one page fault per 2 MiB instead of
// one per 4 KiB, which is what filling a multi-MiB line or string costs most.
// Only a hint: when the kernel does not offer it, nothing changes.
void advise_huge_pages(void* data, std::size_t size) noexcept;

}  // namespace vantix::json
