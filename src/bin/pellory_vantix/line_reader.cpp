#include "line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vantix::server {

// The first buffer; it doubles whenever a line does not fit.
constexpr std::size_t kInitialBufferBytes = std::size_t{64} * 1024;

LineReader::LineReader(int fd) : fd_(fd) {}

// The buffer is managed with malloc and realloc on purpose: realloc grows a
// large buffer in place (by remapping pages) instead of copying the line.
LineReader::~LineReader() { std::free(buffer_); }  // NOLINT(cppcoreguidelines-no-malloc)

LineStatus LineReader::next_line(std::string_view& line) {
  for (;;) {
    const char* found = nullptr;
    if (scanned_ < end_) {
      found = static_cast<const char*>(std::memchr(buffer_ + scanned_, '\n', end_ - scanned_));
    }
    if (found != nullptr) {
      const std::size_t stop = static_cast<std::size_t>(found - buffer_) + 1;
      line = {buffer_ + begin_, stop - begin_};
      begin_ = scanned_ = stop;
      return LineStatus::line;
    }
    scanned_ = end_;
    if (at_end_) {
      if (begin_ == end_) return LineStatus::ended;
      line = {buffer_ + begin_, end_ - begin_};  // a last line without a line feed
      begin_ = scanned_ = end_;
      return LineStatus::line;
    }
    const LineStatus status = fill();
    if (status != LineStatus::line) return status;
  }
}

// Reads more bytes after end_. Returns line when bytes arrived or the input
// ended (at_end_ is then set), failed otherwise.
LineStatus LineReader::fill() {
  if (!make_room()) return LineStatus::failed;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_ + end_, capacity_ - end_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return LineStatus::failed;
    if (got == 0) at_end_ = true;
    end_ += static_cast<std::size_t>(got);
    return LineStatus::line;
  }
}

// Ensures free space after end_: first by moving the unfinished line to the
// front (each byte moves at most once per doubling), then by growing.
bool LineReader::make_room() {
  if (begin_ > 0 && begin_ >= capacity_ / 2) {
    const std::size_t pending = end_ - begin_;
    std::memmove(buffer_, buffer_ + begin_, pending);
    scanned_ -= begin_;
    begin_ = 0;
    end_ = pending;
  }
  if (end_ < capacity_) return true;
  const std::size_t grown = capacity_ == 0 ? kInitialBufferBytes : capacity_ * 2;
  if (grown < capacity_) return false;
  void* bigger = std::realloc(buffer_, grown);  // NOLINT(cppcoreguidelines-no-malloc)
  if (bigger == nullptr) return false;
  buffer_ = static_cast<char*>(bigger);
  capacity_ = grown;
  return true;
}

}  // namespace vantix::server
