#include "stub/line_reader.h"

#include <cstring>

#include "platform/standard_streams.h"

namespace vantix::stub {

// The first buffer; it doubles whenever a line does not fit. Buffers of
// several MiB get the platform's big-buffer treatment (see GrowingBuffer):
// on Linux huge pages and growth by remapping, so that a long line costs one
// page fault per 2 MiB and is never copied to grow.
constexpr std::size_t kInitialBufferBytes = std::size_t{64} * 1024;

LineReader::LineReader(int fd) : fd_(fd) {}

LineStatus LineReader::next_line(std::string_view& line) {
  for (;;) {
    char* const buffer = buffer_.data();
    if (const std::size_t line_feed = next_line_feed(); line_feed != kNoLineFeed) {
      const std::size_t stop = line_feed + 1;
      line = {buffer + begin_, stop - begin_};
      begin_ = scanned_ = stop;
      line_feed_ = kNoLineFeed;
      return LineStatus::line;
    }
    if (at_end_) {
      if (begin_ == end_) return LineStatus::ended;
      line = {buffer + begin_, end_ - begin_};  // a last line without a line feed
      begin_ = scanned_ = end_;
      return LineStatus::line;
    }
    const LineStatus status = fill();
    if (status != LineStatus::line) return status;
  }
}

bool LineReader::line_buffered() const noexcept { return next_line_feed() != kNoLineFeed; }

// Each byte is searched once: a line feed found is kept until its line is
// handed out, and the bytes searched in vain are not searched again.
std::size_t LineReader::next_line_feed() const noexcept {
  if (line_feed_ == kNoLineFeed && scanned_ < end_) {
    const char* const buffer = buffer_.data();
    const auto* found =
        static_cast<const char*>(std::memchr(buffer + scanned_, '\n', end_ - scanned_));
    if (found != nullptr) {
      line_feed_ = static_cast<std::size_t>(found - buffer);
    } else {
      scanned_ = end_;
    }
  }
  return line_feed_;
}

// Reads more bytes after end_. Returns line when bytes arrived or the input
// ended (at_end_ is then set), failed otherwise.
LineStatus LineReader::fill() {
  if (!make_room()) return LineStatus::failed;
  if (before_read_ != nullptr) before_read_(before_read_context_);
  const std::ptrdiff_t got =
      platform::read_some(fd_, buffer_.data() + end_, buffer_.capacity() - end_);
  if (got < 0) return LineStatus::failed;
  if (got == 0) at_end_ = true;
  end_ += static_cast<std::size_t>(got);
  return LineStatus::line;
}

// Ensures free space after end_: first by moving the unfinished line to the
// front (each byte moves at most once per doubling), then by growing.
bool LineReader::make_room() {
  const std::size_t capacity = buffer_.capacity();
  if (begin_ > 0 && begin_ >= capacity / 2) {
    const std::size_t pending = end_ - begin_;
    std::memmove(buffer_.data(), buffer_.data() + begin_, pending);
    scanned_ -= begin_;
    begin_ = 0;
    end_ = pending;
  }
  if (end_ < capacity) return true;
  const std::size_t grown = capacity == 0 ? kInitialBufferBytes : capacity * 2;
  return grown > capacity && buffer_.grow(grown);
}

}  // namespace vantix::stub
