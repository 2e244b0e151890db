/*
 * Drives a child over its pipes under one deadline, set at construction and shared by every wait,
 * so a slow exchange leaves less time for the later ones. Output is read in chunks into a pending
 * buffer from which lines are cut, and finish() takes over what is left there before it drains the
 * pipes and waits for the child. A descriptor of -1 means closed throughout.
 */
#include "server_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vantix::test {
namespace {

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads what is available on `fd` into `into`; false at the end or on error.
bool read_some(int fd, std::string& into) {
  char buffer[65536];
  ssize_t got;
  do {
    got = ::read(fd, buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  into.append(buffer, static_cast<std::size_t>(got));
  return true;
}

}  // namespace

ServerSession::ServerSession(const ChildSetup& setup)
    : child_(spawn_child(setup)), deadline_(std::chrono::steady_clock::now() + kChildDeadline) {}

ServerSession::~ServerSession() {
  if (finished_) return;
  ::kill(child_.pid, SIGKILL);
  ::waitpid(child_.pid, nullptr, 0);
  close_fd(child_.input);
  close_fd(child_.output);
  close_fd(child_.error);
  close_fd(child_.kept_input_end);
}

bool ServerSession::wait_for(int fd, short events) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - std::chrono::steady_clock::now());
    // A remainder under one millisecond truncates to 0 and counts as passed. A negative timeout
    // must not reach poll, which would then wait without limit.
    if (left.count() <= 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    // A hang-up or error also makes poll return a positive count; the read or write that follows
    // then reports it.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool ServerSession::send(std::string_view bytes, std::size_t most_at_once) {
  while (!bytes.empty()) {
    if (child_.input < 0 || !wait_for(child_.input, POLLOUT)) return false;
    const ssize_t written =
        ::write(child_.input, bytes.data(), std::min(bytes.size(), most_at_once));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    // A write may take fewer bytes than offered, so only those taken are dropped and the loop
    // offers the rest.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::optional<std::string> ServerSession::read_line() {
  for (;;) {
    const std::size_t end = pending_output_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_output_.substr(0, end + 1);
      pending_output_.erase(0, end + 1);
      return line;
    }
    if (child_.output < 0 || !wait_for(child_.output, POLLIN)) return std::nullopt;
    if (!read_some(child_.output, pending_output_)) {
      // Later calls still hand out complete lines from the buffer, then return nothing without
      // polling.
      close_fd(child_.output);
      return std::nullopt;
    }
  }
}

std::size_t ServerSession::unread_output_bytes() const {
  int bytes = 0;
  if (child_.output < 0 || ::ioctl(child_.output, FIONREAD, &bytes) != 0) return 0;
  return static_cast<std::size_t>(bytes);
}

std::size_t ServerSession::output_pipe_capacity() const {
  const int capacity = child_.output < 0 ? -1 : ::fcntl(child_.output, F_GETPIPE_SZ);
  return capacity < 0 ? 0 : static_cast<std::size_t>(capacity);
}

void ServerSession::close_input() { close_fd(child_.input); }

Outcome ServerSession::finish(bool close_input_first) {
  if (close_input_first) close_input();
  Outcome outcome;
  // Bytes that read_line() read ahead come before what is still in the pipe.
  outcome.out = std::move(pending_output_);
  for (int* fd : {&child_.output, &child_.error}) {
    std::string& into = fd == &child_.output ? outcome.out : outcome.err;
    while (*fd >= 0 && wait_for(*fd, POLLIN) && read_some(*fd, into)) {
    }
    close_fd(*fd);
  }
  wait_for_child(child_.pid, deadline_, outcome);
  // With close_input_first false the input stays open until here, so the child's end was not
  // prompted by this side closing it.
  close_input();
  close_fd(child_.kept_input_end);
  finished_ = true;
  return outcome;
}

}  // namespace vantix::test
