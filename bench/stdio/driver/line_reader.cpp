#include "line_reader.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "watchdog.h"

namespace vantix::bench {

LineReader::LineReader(int fd) : fd_(fd), buffer_(static_cast<char*>(std::malloc(capacity_))) {
  if (buffer_ == nullptr) throw std::bad_alloc();
}

LineReader::~LineReader() { std::free(buffer_); }

void LineReader::reserve(size_t bytes) {
  if (bytes > capacity_) {
    char* bigger = static_cast<char*>(std::realloc(buffer_, bytes));
    if (bigger == nullptr) throw std::bad_alloc();
    buffer_ = bigger;
    capacity_ = bytes;
  }
  std::memset(buffer_ + end_, 0, capacity_ - end_);
}

std::optional<std::string_view> LineReader::next_line() {
  for (;;) {
    const char* base = buffer_;
    const void* lf = std::memchr(base + scan_, '\n', end_ - scan_);
    if (lf != nullptr) {
      size_t line_end = static_cast<size_t>(static_cast<const char*>(lf) - base);
      size_t length = line_end - start_;
      if (length > 0 && base[line_end - 1] == '\r') --length;
      std::string_view line(base + start_, length);
      start_ = scan_ = line_end + 1;
      return line;
    }
    scan_ = end_;
    if (!fill()) return std::nullopt;
  }
}

// Makes room and reads once; false at end of input or on error. A full
// buffer first drops the lines already returned; if the line in progress
// still fills more than half of it, the buffer doubles, so that a long line
// costs a logarithmic number of moves instead of one per read.
bool LineReader::fill() {
  if (start_ == end_) start_ = scan_ = end_ = 0;
  if (end_ == capacity_) {
    if (start_ > 0) {
      std::memmove(buffer_, buffer_ + start_, end_ - start_);
      scan_ -= start_;
      end_ -= start_;
      start_ = 0;
    }
    if (end_ > capacity_ / 2) {
      char* bigger = static_cast<char*>(std::realloc(buffer_, capacity_ * 2));
      if (bigger == nullptr) throw std::bad_alloc();
      buffer_ = bigger;
      capacity_ *= 2;
    }
  }
  if (nap_.count() > 0 && last_read_short_) {
    timespec pause{0, static_cast<long>(nap_.count()) * 1000L};
    nanosleep(&pause, nullptr);
  }
  for (;;) {
    ssize_t got = read(fd_, buffer_ + end_, capacity_ - end_);
    if (got < 0 && errno == EINTR && !watchdog_fired()) continue;
    if (got <= 0) return false;
    end_ += static_cast<size_t>(got);
    last_read_short_ = static_cast<size_t>(got) < kBulkBytes;
    return true;
  }
}

}  // namespace vantix::bench
