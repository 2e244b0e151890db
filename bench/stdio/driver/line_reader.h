// Splits what a server writes into lines, with one buffer that grows to hold
// the longest line (a big-line reply is one 16 MiB line).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vantix::bench {

class LineReader {
 public:
  explicit LineReader(int fd);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Makes the reader a bulk consumer: after a read that found less than
  // `kBulkBytes` waiting, it sleeps `nap` before reading again, so replies
  // pile up in the pipe and one read takes many. An eager reader blocks after
  // every reply instead, and then each of the server's writes has to wake it,
  // which on two cores costs more than the write itself and would hide the
  // server's own cost. Zero (the default) reads eagerly.
  void set_nap(std::chrono::microseconds nap) { nap_ = nap; }

  // Grows the buffer to at least `bytes` and touches every page of it, so
  // that a long reply lands in memory that is already mapped: page faults
  // are dear on a virtual machine (about 35 µs each on the one this was
  // written on) and belong to the driver, not to the server being timed.
  void reserve(size_t bytes);

  // The next line without its line feed (and a carriage return before it).
  // Valid until the next call. Nothing at end of input or on a read error.
  std::optional<std::string_view> next_line();

  static constexpr size_t kBulkBytes = 16 * 1024;

 private:
  bool fill();

  int fd_;
  size_t capacity_ = size_t{1} << 20;
  // malloc'd, so growing it is a realloc (mremap for big blocks) and no
  // zero-filling as a vector would do inside the timed region.
  char* buffer_;
  size_t start_ = 0;  // first byte not yet returned
  size_t scan_ = 0;   // no line feed in [start_, scan_)
  size_t end_ = 0;    // end of the bytes read
  bool last_read_short_ = false;
  std::chrono::microseconds nap_{0};
};

}  // namespace vantix::bench
