// run_message_loop in-process: how it ends, and what it leaves unread.
#include "stub/message_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "expected_lines.h"
#include "json/byte_sink.h"
#include "stub/line_reader.h"

namespace vantix::test {
namespace {

using stub::LineReader;
using stub::LineStatus;
using stub::LoopEnd;
using stub::run_message_loop;

// A descriptor holding `bytes`, positioned at their start.
class MemoryInput {
 public:
  explicit MemoryInput(std::string_view bytes) : fd_(::memfd_create("loop-input", MFD_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    // Writing moves the file offset to the end, so it has to be rewound afterwards or the reader
    // would see an empty input.
    EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::lseek(fd_, 0, SEEK_SET);
  }
  // The tests declare the input before the reader, so the descriptor is closed only after the
  // reader is gone.
  ~MemoryInput() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  MemoryInput(const MemoryInput&) = delete;
  MemoryInput& operator=(const MemoryInput&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Keeps only what was flushed (unlike StringSink, reading it does not flush),
// so a test can see that the loop flushed by itself before it returned.
class RecordingSink final : public json::ByteSink {
 public:
  // A buffer of 1 MiB keeps short replies from draining by themselves, so what is delivered shows
  // a flush.
  RecordingSink() : ByteSink(1 << 20) {}
  const std::string& delivered() const { return delivered_; }

 protected:
  bool drain(const char* data, std::size_t size) override {
    delivered_.append(data, size);
    return true;
  }

 private:
  std::string delivered_;
};

// What the reader hands out after the loop has returned.
std::string next_line_after(LineReader& reader) {
  std::string_view line;
  return reader.next_line(line) == LineStatus::line ? std::string(line) : std::string("<none>");
}

TEST(MessageLoop, ExitAfterListReturnsRightAfterTheFlushLeavingLaterLinesUnread) {
  const std::string later = request_line("3", "ping");
  MemoryInput input(request_line("1", "initialize") + request_line("2", "tools/list") + later +
                    request_line("4", "ping"));
  LineReader reader(input.fd());
  RecordingSink output;
  // The second of four requests ends the loop. Its reply must already be flushed, and the third
  // line must still be there for the next read.
  EXPECT_EQ(run_message_loop(reader, output, /*exit_after_list=*/true), LoopEnd::exit_after_list);
  EXPECT_EQ(output.buffered(), 0u) << "returned before flushing";
  EXPECT_EQ(output.delivered(), initialize_reply("1") + success_line("2", kToolsListResult));
  EXPECT_EQ(next_line_after(reader), later);
}

TEST(MessageLoop, ExitAfterListNotificationEndsWithNothingWritten) {
  const std::string later = request_line("1", "ping");
  // Without an id this is a notification: it gets no reply, yet it still triggers the exit.
  MemoryInput input(std::string(R"({"jsonrpc":"2.0","method":"tools/list"})") + "\n" + later);
  LineReader reader(input.fd());
  RecordingSink output;
  EXPECT_EQ(run_message_loop(reader, output, true), LoopEnd::exit_after_list);
  EXPECT_EQ(output.delivered(), "");
  EXPECT_EQ(next_line_after(reader), later);
}

TEST(MessageLoop, WithoutTheFlagToolsListEndsNothing) {
  MemoryInput input(request_line("1", "tools/list") + request_line("2", "ping"));
  LineReader reader(input.fd());
  RecordingSink output;
  EXPECT_EQ(run_message_loop(reader, output, false), LoopEnd::input_ended);
  EXPECT_EQ(output.buffered(), 0u);
  // "ping" is not a method the server knows, so its reply is the not-found error; that it came at
  // all shows the loop went on past tools/list.
  EXPECT_EQ(output.delivered(), success_line("1", kToolsListResult) + not_found_line("2"));
  EXPECT_EQ(next_line_after(reader), "<none>");
}

TEST(MessageLoop, EmptyInputEndsAtOnce) {
  MemoryInput input("");
  LineReader reader(input.fd());
  RecordingSink output;
  // The flag is set, but with no tools/list seen the loop reports the end of input.
  EXPECT_EQ(run_message_loop(reader, output, true), LoopEnd::input_ended);
  EXPECT_EQ(output.delivered(), "");
}

TEST(MessageLoop, InvalidUtf8LineEndsTheLoopAfterEarlierLines) {
  const std::string later = request_line("3", "tools/list");
  // 0xFF cannot occur in UTF-8. The bad line is consumed without a reply and ends the loop as if
  // the input had ended, after the earlier reply has been flushed.
  MemoryInput input(request_line("1", "ping") + "\xFF\n" + later);
  LineReader reader(input.fd());
  RecordingSink output;
  EXPECT_EQ(run_message_loop(reader, output, true), LoopEnd::input_ended);
  EXPECT_EQ(output.delivered(), not_found_line("1"));
  EXPECT_EQ(next_line_after(reader), later) << "the line after the invalid one was consumed";
}

TEST(MessageLoop, FailedReadEndsTheLoop) {
  // Opening succeeds but reading cannot, which gives a read error instead of an end of file; the
  // loop reports both the same way.
  const int write_only = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(write_only, 0);
  LineReader reader(write_only);  // read(2) fails with EBADF
  RecordingSink output;
  EXPECT_EQ(run_message_loop(reader, output, true), LoopEnd::input_ended);
  EXPECT_EQ(output.delivered(), "");
  ::close(write_only);
}

}  // namespace
}  // namespace vantix::test
