// ServerSession: a child driven one exchange at a time, as a client does:
// write a request, read its reply line, only then write the next.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "child_process.h"
#include "child_setup.h"
#include "outcome.h"

namespace vantix::test {

class ServerSession {
 public:
  // Starts the child; `setup` must give it pipes for input and output.
  explicit ServerSession(const ChildSetup& setup);
  ~ServerSession();  // kills a child still running
  ServerSession(const ServerSession&) = delete;
  ServerSession& operator=(const ServerSession&) = delete;

  pid_t pid() const { return child_.pid; }

  // Writes all of `bytes`, at most `most_at_once` bytes a write (more than
  // the pipe has room for would block); false when the child's input is
  // gone or the deadline passed.
  bool send(std::string_view bytes, std::size_t most_at_once = 4096);
  // The next line of output, line feed included; nothing at the end of output
  // (the rest, if any, stays for finish()) or once the deadline passed.
  std::optional<std::string> read_line();
  // Bytes written by the child and not yet read by the test.
  std::size_t unread_output_bytes() const;
  // Capacity of the pipe behind the child's standard output.
  std::size_t output_pipe_capacity() const;

  void close_input();
  // Closes the input (unless told not to, to see the child end by itself),
  // reads the rest of the output and waits for the end.
  Outcome finish(bool close_input_first = true);

 private:
  bool wait_for(int fd, short events);

  SpawnedChild child_;
  std::string pending_output_;  // read from the pipe, not yet handed out
  std::chrono::steady_clock::time_point deadline_;
  bool finished_ = false;
};

}  // namespace vantix::test
