#include "stub/line_reader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "json/huge_pages.h"

namespace vantix::stub {

// The first buffer; it doubles whenever a line does not fit.
constexpr std::size_t kInitialBufferBytes = std::size_t{64} * 1024;

LineReader::LineReader(int fd) : fd_(fd) {}

// The buffer starts with malloc and realloc; a buffer of several MiB moves to
// a mapping of its own, backed by huge pages and grown by remapping, so that
// a long line costs one page fault per 2 MiB and is never copied to grow.
LineReader::~LineReader() {
  if (mapped_) {
    ::munmap(buffer_, capacity_);
  } else {
    std::free(buffer_);  // NOLINT(cppcoreguidelines-no-malloc)
  }
}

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
  return grown > capacity_ && grow(grown);
}

bool LineReader::grow(std::size_t capacity) {
  void* bigger = nullptr;
  if (mapped_) {
    bigger = ::mremap(buffer_, capacity_, capacity, MREMAP_MAYMOVE);
    if (bigger == MAP_FAILED) return false;
  } else if (capacity >= json::kHugePageHintBytes) {
    bigger = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bigger == MAP_FAILED) return false;
    json::advise_huge_pages(bigger, capacity);
    std::memcpy(bigger, buffer_, end_);
    std::free(buffer_);  // NOLINT(cppcoreguidelines-no-malloc)
    mapped_ = true;
  } else {
    bigger = std::realloc(buffer_, capacity);  // NOLINT(cppcoreguidelines-no-malloc)
    if (bigger == nullptr) return false;
  }
  buffer_ = static_cast<char*>(bigger);
  capacity_ = capacity;
  return true;
}

}  // namespace vantix::stub
