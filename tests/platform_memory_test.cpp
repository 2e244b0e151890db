// GrowingBuffer: whatever the platform does to grow a big buffer (realloc,
// a mapping of its own, remapping), the bytes already in it stay.
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace vantix::platform {
namespace {

// A byte that differs from its neighbours and from one doubling to the next.
char pattern_byte(std::size_t at) { return static_cast<char>((at * 131 + at / 4096) & 0xFF); }

void fill_from(GrowingBuffer& buffer, std::size_t from, std::size_t to) {
  for (std::size_t at = from; at < to; ++at) buffer.data()[at] = pattern_byte(at);
}

bool holds_pattern(const GrowingBuffer& buffer, std::size_t size) {
  for (std::size_t at = 0; at < size; ++at) {
    if (buffer.data()[at] != pattern_byte(at)) return false;
  }
  return true;
}

// Doubling from 64 KiB to 32 MiB crosses the size where Linux moves the
// buffer to a mapping of its own and then grows it by remapping.
TEST(GrowingBuffer, DoublingKeepsEveryByteAcrossTheBigBufferThreshold) {
  GrowingBuffer buffer;
  EXPECT_EQ(buffer.capacity(), 0u);
  std::size_t used = 0;
  for (std::size_t capacity = 64u << 10; capacity <= 32u << 20; capacity *= 2) {
    ASSERT_TRUE(buffer.grow(capacity)) << capacity;
    EXPECT_EQ(buffer.capacity(), capacity);
    EXPECT_TRUE(holds_pattern(buffer, used)) << "after growing to " << capacity;
    fill_from(buffer, used, capacity);
    used = capacity;
  }
  EXPECT_GT(used, kHugePageHintBytes);
}

// A small buffer grows straight past the threshold.
TEST(GrowingBuffer, KeepsItsBytesWhenJumpingPastTheThreshold) {
  GrowingBuffer buffer;
  ASSERT_TRUE(buffer.grow(1000));
  fill_from(buffer, 0, 1000);
  ASSERT_TRUE(buffer.grow(kHugePageHintBytes * 2));
  EXPECT_TRUE(holds_pattern(buffer, 1000));
  buffer.data()[kHugePageHintBytes * 2 - 1] = 'x';  // the whole capacity is writable
}

TEST(HugePageAdvice, AnyRangeIsAcceptedAsAHint) {
  std::vector<char> small(100);
  advise_huge_pages(small.data(), small.size());
  advise_huge_pages(small.data(), 0);
  std::vector<char> big(kHugePageHintBytes * 2);
  advise_huge_pages(big.data(), big.size());
  big.back() = 'x';
}

}  // namespace
}  // namespace vantix::platform
