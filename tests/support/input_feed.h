// InputFeed: the bytes a test writes to the child's standard input, handed
// out chunk by chunk so that a huge input need not exist in memory at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantix::test {

class InputFeed {
 public:
  virtual ~InputFeed() = default;
  // The next bytes to write; empty once the input is complete. The view stays
  // valid until the next call.
  virtual std::string_view next_chunk() = 0;
  // Total number of bytes the feed hands out.
  virtual std::uint64_t total_bytes() const = 0;
};

// A feed of one string.
class BytesFeed final : public InputFeed {
 public:
  explicit BytesFeed(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string_view next_chunk() override;
  std::uint64_t total_bytes() const override { return bytes_.size(); }

 private:
  std::string bytes_;
  bool handed_out_ = false;
};

// prefix, then `unit` repeated `count` times, then suffix.
class RepeatedFeed final : public InputFeed {
 public:
  RepeatedFeed(std::string prefix, std::string unit, std::uint64_t count, std::string suffix)
      : prefix_(std::move(prefix)),
        unit_(std::move(unit)),
        count_(count),
        suffix_(std::move(suffix)) {}
  std::string_view next_chunk() override;
  std::uint64_t total_bytes() const override {
    return prefix_.size() + unit_.size() * count_ + suffix_.size();
  }

 private:
  std::string prefix_;
  std::string unit_;
  std::uint64_t count_;
  std::string suffix_;
  std::uint64_t units_handed_out_ = 0;
  int stage_ = 0;  // 0 prefix, 1 units, 2 suffix, 3 done
};

}  // namespace vantix::test
