#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vantix::test {
namespace {

using Clock = std::chrono::steady_clock;

// How long output is still collected after a child was killed at its deadline.
constexpr std::chrono::seconds kGraceAfterKill{5};

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

struct Pipe {
  int read = -1;
  int write = -1;
};

Pipe make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
  return {ends[0], ends[1]};
}

void set_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) fail("fcntl O_NONBLOCK");
}

// Writes all of `bytes` into a pipe that nobody reads yet, growing the pipe
// first when the bytes would not fit.
void preload_pipe(const Pipe& pipe, std::string_view bytes) {
  if (bytes.size() > 65536 && ::fcntl(pipe.write, F_SETPIPE_SZ, bytes.size()) < 0) {
    fail("F_SETPIPE_SZ");
  }
  while (!bytes.empty()) {
    const ssize_t written = ::write(pipe.write, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) fail("preloading input");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// NULL-terminated array of pointers into `strings`, as execve wants it.
std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Child side: reports errno to the parent through `report`, then ends.
[[noreturn]] void give_up(int report) {
  const int error = errno;
  [[maybe_unused]] const ssize_t ignored = ::write(report, &error, sizeof error);
  ::_exit(127);
}

// Child side, between fork and exec: only async-signal-safe calls. Reports
// a failure by writing errno to `report` and ending with status 127.
[[noreturn]] void become_child(const ChildSetup& setup, char* const* argv, char* const* envp,
                               const int (&sources)[3], int report) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    action.sa_handler = SIG_DFL;
    for (int ignored : setup.ignored_signals) {
      if (ignored == sig) action.sa_handler = SIG_IGN;
    }
    ::sigaction(sig, &action, nullptr);  // fails harmlessly for reserved signals
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (setup.address_space_limit) {
    const rlimit limit{*setup.address_space_limit, *setup.address_space_limit};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) give_up(report);
  }
  // Move every source above the standard numbers first, so that a source
  // that happens to be 0, 1 or 2 cannot be overwritten by another dup2.
  int lifted[3];
  for (int fd = 0; fd < 3; ++fd) {
    lifted[fd] = sources[fd] < 0 ? -1 : ::fcntl(sources[fd], F_DUPFD_CLOEXEC, 10);
    if (sources[fd] >= 0 && lifted[fd] < 0) give_up(report);
  }
  for (int fd = 0; fd < 3; ++fd) {
    if (lifted[fd] < 0) {
      ::close(fd);
    } else if (::dup2(lifted[fd], fd) < 0) {
      give_up(report);
    }
  }
  ::execve(setup.program.c_str(), argv, envp);
  give_up(report);
}

// Waits for the exec to happen (the report pipe closes) or to fail.
void check_exec(int report_read, pid_t pid) {
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report_read, &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report_read);
  if (got > 0) {
    ::waitpid(pid, nullptr, 0);
    errno = error;
    fail("starting the child");
  }
}

}  // namespace

SpawnedChild spawn_child(const ChildSetup& setup, std::string_view preload) {
  // A test writes to children that may have gone; that must fail with EPIPE
  // rather than end the test process.
  ::signal(SIGPIPE, SIG_IGN);

  SpawnedChild child;
  int sources[3] = {-1, -1, -1};
  std::vector<int> close_after_fork;

  switch (setup.input) {
    case InputMode::pipe: {
      const Pipe pipe = make_pipe();
      sources[0] = pipe.read;
      close_after_fork.push_back(pipe.read);
      child.input = pipe.write;
      break;
    }
    case InputMode::preloaded: {
      Pipe pipe = make_pipe();
      preload_pipe(pipe, preload);
      close_fd(pipe.write);
      sources[0] = pipe.read;
      child.kept_input_end = pipe.read;
      break;
    }
    case InputMode::nonblocking_empty: {
      const Pipe pipe = make_pipe();
      set_nonblocking(pipe.read);  // the file status flag the child inherits
      sources[0] = pipe.read;
      close_after_fork.push_back(pipe.read);
      child.kept_input_end = pipe.write;
      break;
    }
    case InputMode::closed:
      break;
  }
  switch (setup.output) {
    case OutputMode::pipe: {
      const Pipe pipe = make_pipe();
      sources[1] = pipe.write;
      close_after_fork.push_back(pipe.write);
      child.output = pipe.read;
      break;
    }
    case OutputMode::reader_gone: {
      Pipe pipe = make_pipe();
      close_fd(pipe.read);  // gone before the child can write anything
      sources[1] = pipe.write;
      close_after_fork.push_back(pipe.write);
      break;
    }
    case OutputMode::closed:
      break;
  }
  if (!setup.close_error) {
    const Pipe pipe = make_pipe();
    sources[2] = pipe.write;
    close_after_fork.push_back(pipe.write);
    child.error = pipe.read;
  }

  const Pipe report = make_pipe();
  std::vector<char*> argv = c_strings(setup.argv);
  std::vector<char*> envp = c_strings(setup.env);
  child.pid = ::fork();
  if (child.pid < 0) fail("fork");
  if (child.pid == 0) become_child(setup, argv.data(), envp.data(), sources, report.write);
  ::close(report.write);
  for (int fd : close_after_fork) ::close(fd);
  check_exec(report.read, child.pid);
  return child;
}

void wait_for_child(pid_t pid, Clock::time_point deadline, Outcome& outcome) {
  int status = 0;
  auto pause = std::chrono::microseconds(100);
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) fail("waitpid");
    if (Clock::now() > deadline && !outcome.timed_out) {
      outcome.timed_out = true;
      ::kill(pid, SIGKILL);
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(10)) pause *= 2;
  }
  outcome.exited = WIFEXITED(status);
  outcome.status = outcome.exited ? WEXITSTATUS(status) : -1;
  outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

namespace {

// Feeds the child's input and collects its output with one poll loop.
class Exchange {
 public:
  Exchange(SpawnedChild& child, InputFeed& input, Outcome& outcome)
      : child_(child), input_(input), outcome_(outcome) {
    if (child_.input >= 0) set_nonblocking(child_.input);
  }

  void run(Clock::time_point deadline) {
    while (child_.input >= 0 || child_.output >= 0 || child_.error >= 0) {
      pollfd fds[3];
      nfds_t count = 0;
      if (child_.input >= 0) fds[count++] = {child_.input, POLLOUT, 0};
      if (child_.output >= 0) fds[count++] = {child_.output, POLLIN, 0};
      if (child_.error >= 0) fds[count++] = {child_.error, POLLIN, 0};
      const int ready = ::poll(fds, count, 100);
      if (ready < 0 && errno != EINTR) fail("poll");
      if (Clock::now() > deadline && !outcome_.timed_out) {
        outcome_.timed_out = true;
        ::kill(child_.pid, SIGKILL);
        close_fd(child_.input);
      }
      // A process the child started (an emulator's helper, say) may hold
      // its pipes open after the kill; stop waiting for them soon after.
      if (outcome_.timed_out && Clock::now() > deadline + kGraceAfterKill) {
        close_fd(child_.output);
        close_fd(child_.error);
      }
      if (ready <= 0) continue;
      for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0) continue;
        if (fds[i].fd == child_.input) feed();
        if (fds[i].fd == child_.output) collect(child_.output, outcome_.out);
        if (fds[i].fd == child_.error) collect(child_.error, outcome_.err);
      }
    }
  }

 private:
  void feed() {
    for (;;) {
      if (pending_.empty()) pending_ = input_.next_chunk();
      if (pending_.empty()) {
        close_fd(child_.input);  // all written: the child sees the end of input
        return;
      }
      const ssize_t written = ::write(child_.input, pending_.data(), pending_.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 && errno == EAGAIN) return;
      if (written < 0) {  // EPIPE: the child closed its end; the rest is not wanted
        close_fd(child_.input);
        return;
      }
      pending_.remove_prefix(static_cast<std::size_t>(written));
      outcome_.input_accepted += static_cast<std::uint64_t>(written);
    }
  }

  static void collect(int& fd, std::string& into) {
    char buffer[65536];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) {
      close_fd(fd);
      return;
    }
    into.append(buffer, static_cast<std::size_t>(got));
  }

  SpawnedChild& child_;
  InputFeed& input_;
  Outcome& outcome_;
  std::string_view pending_;
};

std::string whole_input(InputFeed& input) {
  std::string bytes;
  for (std::string_view chunk = input.next_chunk(); !chunk.empty(); chunk = input.next_chunk()) {
    bytes.append(chunk);
  }
  return bytes;
}

}  // namespace

Outcome run_child(const ChildSetup& setup, InputFeed& input) {
  const Clock::time_point deadline = Clock::now() + kChildDeadline;
  Outcome outcome;
  std::string preload;
  if (setup.input == InputMode::preloaded) {
    preload = whole_input(input);
    outcome.input_accepted = preload.size();
  }
  SpawnedChild child = spawn_child(setup, preload);
  Exchange(child, input, outcome).run(deadline);
  wait_for_child(child.pid, deadline, outcome);
  if (setup.input == InputMode::preloaded) {
    int unread = 0;
    if (::ioctl(child.kept_input_end, FIONREAD, &unread) != 0) fail("FIONREAD");
    outcome.input_unread = static_cast<std::uint64_t>(unread);
  }
  close_fd(child.kept_input_end);
  return outcome;
}

Outcome run_child(const ChildSetup& setup, std::string input) {
  BytesFeed feed(std::move(input));
  return run_child(setup, feed);
}

}  // namespace vantix::test
