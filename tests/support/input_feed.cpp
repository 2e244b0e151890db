/*
 * Hands out stored strings as views, one chunk per call, with an empty view marking the end.
 */
#include "input_feed.h"

namespace vantix::test {

std::string_view BytesFeed::next_chunk() {
  if (handed_out_) return {};
  handed_out_ = true;
  return bytes_;
}

std::string_view RepeatedFeed::next_chunk() {
  for (;;) {
    switch (stage_) {
      case 0:
        stage_ = 1;
        if (!prefix_.empty()) return prefix_;
        break;
      case 1:
        // An empty unit is skipped whatever the count, since an empty chunk would end the input
        // before the suffix.
        if (units_handed_out_ < count_ && !unit_.empty()) {
          ++units_handed_out_;
          return unit_;
        }
        stage_ = 2;
        break;
      case 2:
        stage_ = 3;
        if (!suffix_.empty()) return suffix_;
        break;
      default:
        return {};
    }
  }
}

}  // namespace vantix::test
