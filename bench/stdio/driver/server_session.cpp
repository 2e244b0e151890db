/*
 * Runs one server process from start to reaped exit, with a watchdog armed so that a hung server
 * cannot block the driver for good. A workload constructs the session, checks started(), does the
 * handshake, exchanges lines and calls finish() for the closing readings. The destructor kills and
 * reaps the child on paths that return early.
 */
#include "server_session.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "messages.h"
#include "watchdog.h"

namespace vantix::bench {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      // A signal may interrupt the write; it is retried unless the watchdog has fired, when the
      // run is over.
      if (errno == EINTR && !watchdog_fired()) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

Clock::duration driver_cpu_time() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec;
  auto micros = usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  return std::chrono::seconds(seconds) + std::chrono::microseconds(micros);
}

// Members are initialized in declaration order: `error_` must exist before start_child() fills it,
// and `child_` before the reader takes its descriptor.
ServerSession::ServerSession(const ServerProgram& server, const std::vector<std::string>& argv,
                             unsigned timeout_seconds)
    : is_floor_(server.is_floor),
      modern_(server.modern), child_(start_child(argv, error_)), reader_(child_.output_fd) {
  if (started()) arm_watchdog(child_.pid, timeout_seconds);
}

ServerSession::~ServerSession() {
  if (!started()) return;
  kill_child(child_);
  reap_child(child_);
  disarm_watchdog();
}

bool ServerSession::send(std::string_view bytes) { return write_all(child_.input_fd, bytes); }

std::optional<std::string_view> ServerSession::await_response(long id) {
  while (auto line = reader_.next_line()) {
    if (is_floor_) return line;
    // Notifications and responses to other ids are skipped and lost to later calls.
    if (is_response(*line) && response_id(*line) == id) return line;
  }
  return std::nullopt;
}

bool ServerSession::handshake() {
  if (modern_) return true;  // the modern era has no handshake
  if (!send(kInitializeRequest) || !await_response(1)) return false;
  // The floor answers every line, so a notification would leave a stray reply that is taken for
  // the next call's.
  return is_floor_ || send(kInitializedNotification);
}

SessionEnd ServerSession::finish(unsigned exit_timeout_seconds) {
  SessionEnd end;
  end.peak_rss_kib = peak_rss_kib(child_.pid);
  arm_watchdog(child_.pid, exit_timeout_seconds);
  Clock::time_point closed = Clock::now();
  close_child_input(child_);
  // Reads on to the end of the output, so that a server with replies left cannot block on a full
  // pipe instead of exiting.
  while (reader_.next_line()) {
  }
  end.exit = reap_child(child_);
  end.exit_time = Clock::now() - closed;
  end.killed = watchdog_fired();
  disarm_watchdog();
  return end;
}

}  // namespace vantix::bench
