// LineReader: standard input, one line at a time, through our own buffer.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/memory.h"

namespace vantix::stub {

enum class LineStatus {
  line,    // a line was read (with its line feed, unless it is the last line)
  ended,   // end of input before any byte of a new line
  failed,  // a read failed (not EINTR), or no memory to hold the line
};

// Reads lines from a descriptor. Each byte is looked at once when searching
// for the line feed, so a line of any length is found in time linear in its
// length; the buffer grows geometrically to hold the longest line.
class LineReader {
 public:
  explicit LineReader(int fd);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // On LineStatus::line, `line` holds the line's bytes, its line feed
  // included; they stay valid until the next call.
  LineStatus next_line(std::string_view& line);

  // Bytes read from the descriptor and not yet handed out as lines.
  std::size_t buffered() const noexcept { return end_ - begin_; }

  // Whether a whole line (up to its line feed) is already buffered, so that
  // the next call hands it out without reading.
  bool line_buffered() const noexcept;

  // Called before each read from the descriptor, which may wait for the
  // client; none when null.
  using BeforeRead = void (*)(void* context);
  void set_before_read(BeforeRead hook, void* context) noexcept {
    before_read_ = hook;
    before_read_context_ = context;
  }

 private:
  bool make_room();
  LineStatus fill();
  // Where the line feed that ends the next line stands, or kNoLineFeed when
  // none is buffered yet.
  std::size_t next_line_feed() const noexcept;
  static constexpr std::size_t kNoLineFeed = static_cast<std::size_t>(-1);

  int fd_;
  platform::GrowingBuffer buffer_;
  std::size_t begin_ = 0;    // first byte not yet handed out
  std::size_t end_ = 0;      // one past the last byte read
  // Bytes from begin_ up to here hold no line feed, and where the next one
  // stands once it is found (searching does not change what is read, so a
  // const query may do it).
  mutable std::size_t scanned_ = 0;
  mutable std::size_t line_feed_ = kNoLineFeed;
  bool at_end_ = false;
  BeforeRead before_read_ = nullptr;
  void* before_read_context_ = nullptr;
};

}  // namespace vantix::stub
