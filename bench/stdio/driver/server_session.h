// One run's server: started, greeted, fed, and ended with its readings.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "line_reader.h"

namespace vantix::bench {

using Clock = std::chrono::steady_clock;

// How a server is started and spoken to.
struct ServerProgram {
  std::string name;
  std::vector<std::string> argv;
  std::vector<std::string> big_line_argv;  // argv for W4 (the floor echoes there)
  bool is_floor = false;                   // answers every line, with no ids and no notifications
  bool modern = false;  // speaks the modern era: no handshake, _meta on every request
};

// What the end of a session measured.
struct SessionEnd {
  long peak_rss_kib = -1;       // VmHWM just before standard input was closed
  Clock::duration exit_time{};  // from closing standard input to the reaped exit
  ChildExit exit;
  bool killed = false;  // by the watchdog or for not ending in time
};

class ServerSession {
 public:
  // Starts the server and arms the run's watchdog; check started().
  ServerSession(const ServerProgram& server, const std::vector<std::string>& argv,
                unsigned timeout_seconds);
  ~ServerSession();
  ServerSession(const ServerSession&) = delete;
  ServerSession& operator=(const ServerSession&) = delete;

  bool started() const { return child_.pid > 0; }
  const std::string& error() const { return error_; }
  pid_t pid() const { return child_.pid; }
  int input_fd() const { return child_.input_fd; }
  LineReader& reader() { return reader_; }

  // Writes all of `bytes` to the server's standard input.
  bool send(std::string_view bytes);

  // Reads up to the response with this id (the floor: the next line).
  std::optional<std::string_view> await_response(long id);

  // initialize, its response, then notifications/initialized.
  bool handshake();

  // Takes the peak RSS, closes standard input, reads the output to its end
  // and reaps the server, allowing it `exit_timeout_seconds` to end.
  SessionEnd finish(unsigned exit_timeout_seconds);

 private:
  bool is_floor_;
  bool modern_;
  std::string error_;
  ChildProcess child_;
  LineReader reader_;
};

// Writes all of `bytes` to `fd`; false on error.
bool write_all(int fd, std::string_view bytes);

// CPU time used by the driver process (all threads).
Clock::duration driver_cpu_time();

}  // namespace vantix::bench
