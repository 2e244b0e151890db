#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/client_process.h"

// POSIX defines it and no header declares it.
extern char** environ;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables,readability-redundant-declaration)

namespace vantix::platform {
namespace {

using Clock = std::chrono::steady_clock;

// After the client exits: how long its group may take to end by itself, and
// how long its streams are still read (a grandchild may hold them).
constexpr std::chrono::milliseconds kGroupGrace{1000};
constexpr std::chrono::milliseconds kDrainAfterExit{1000};
// Between SIGTERM and SIGKILL.
constexpr std::chrono::milliseconds kTerminateGrace{2000};

struct Pipe {
  int read = -1;
  int write = -1;
};

bool open_pipe(Pipe& pipe) {
  std::array<int, 2> ends{};
#if defined(__linux__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) return false;
#else
  if (::pipe(ends.data()) != 0) return false;
  ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
#endif
  pipe.read = ends[0];
  pipe.write = ends[1];
  ::fcntl(pipe.read, F_SETFL, ::fcntl(pipe.read, F_GETFL) | O_NONBLOCK);
  return true;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The runner's environment with `additions` set over it.
std::vector<std::string> environment_with(const std::vector<std::string>& additions) {
  std::vector<std::string> result;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const std::string& addition : additions) {
      replaced = replaced || addition.starts_with(std::string(name) + "=");
    }
    if (!replaced) result.emplace_back(text);
  }
  result.insert(result.end(), additions.begin(), additions.end());
  return result;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads what is there without blocking; false once the stream has ended.
bool read_available(int fd, CapturedStream& stream, std::size_t keep_bytes) {
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got > 0) {
      const auto size = static_cast<std::size_t>(got);
      stream.total += size;
      if (stream.kept.size() < keep_bytes) {
        stream.kept.append(buffer.data(), std::min(size, keep_bytes - stream.kept.size()));
      }
      continue;
    }
    if (got == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

const char* signal_text(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGKILL: return "SIGKILL";
    case SIGINT: return "SIGINT";
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGPIPE: return "SIGPIPE";
    case SIGHUP: return "SIGHUP";
    case SIGBUS: return "SIGBUS";
    default: return "a signal";
  }
}

#if defined(__linux__)
// Whether /proc/<name>/stat is a process of `group` that still runs (a
// zombie runs no more: it only waits for its parent to collect it).
bool runs_in_group(const std::string& name, pid_t group) {
  std::ifstream stat("/proc/" + name + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return false;
  // After the name: state, parent, group.
  char state = 0;
  long parent = 0;
  long process_group = 0;
  std::istringstream fields(text.substr(close + 2));
  if (!(fields >> state >> parent >> process_group)) return false;
  return process_group == group && state != 'Z' && state != 'X';
}
#endif

// Whether any process of the group still runs. The group of a client that
// left only zombies behind (its server exited, waiting for PID 1 to collect
// it) is empty: nothing there to end, however fast PID 1 reaps.
bool group_exists(pid_t group) {
  if (::kill(-group, 0) != 0 && errno != EPERM) return false;
#if defined(__linux__)
  std::error_code error;
  std::filesystem::directory_iterator entry("/proc", error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (runs_in_group(name, group)) return true;
  }
  return error.value() != 0;  // /proc unreadable: what kill said stands
#else
  return true;
#endif
}

// SIGTERM to the group, then SIGKILL when any of it is left after the grace.
void end_group(pid_t group) {
  ::kill(-group, SIGTERM);
  const auto deadline = Clock::now() + kTerminateGrace;
  while (group_exists(group) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(-group, SIGKILL);
}

// The process groups of the clients running now, for the signal handler of
// end_clients_when_interrupted(): a fixed table of lock-free slots, since a
// handler may neither lock nor allocate. More clients than slots at once
// (the runner's --jobs is far below it) go unlisted, never misused.
constexpr std::size_t kGroupSlots = 256;
// A signal handler reads it, so it must be a global.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
std::array<std::atomic<pid_t>, kGroupSlots> running_groups{};
static_assert(std::atomic<pid_t>::is_always_lock_free);

std::size_t list_group(pid_t group) {
  for (std::size_t slot = 0; slot < kGroupSlots; ++slot) {
    pid_t empty = 0;
    if (running_groups[slot].compare_exchange_strong(empty, group)) return slot;
  }
  return kGroupSlots;
}

void unlist_group(std::size_t slot) {
  if (slot < kGroupSlots) running_groups[slot].store(0);
}

// SIGTERM to every listed group, a moment for them to end, SIGKILL to what
// is left; then the runner ends by the signal it got, as it would have
// without the handler. Only async-signal-safe calls.
extern "C" void end_clients_and_die(int signal) {
  for (auto& group : running_groups) {
    if (const pid_t id = group.load(); id > 0) ::kill(-id, SIGTERM);
  }
  const timespec moment{0, 200'000'000};
  ::nanosleep(&moment, nullptr);
  for (auto& group : running_groups) {
    if (const pid_t id = group.load(); id > 0) ::kill(-id, SIGKILL);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Termination signals held back from the calling thread while a client is
// started and listed, so that none lands between the two.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~TerminationSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

class Child {
 public:
  Child(const ClientLaunch& launch, ClientEnd& end) : launch_(launch), end_(end) {}
  ~Child() {
    unlist_group(listed_slot_);
    close_fd(output_.read);
    close_fd(error_.read);
    close_fd(output_.write);
    close_fd(error_.write);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool start();
  void run(ClientExitWatcher* watcher);

 private:
  // Polls the open streams for at most `wait`.
  void pump(std::chrono::milliseconds wait);
  bool reap(int options);
  bool streams_open() const { return output_.read >= 0 || error_.read >= 0; }

  const ClientLaunch& launch_;
  ClientEnd& end_;
  Pipe output_;
  Pipe error_;
  pid_t pid_ = -1;
  std::size_t listed_slot_ = kGroupSlots;  // where its group is listed, if it is
};

bool Child::start() {
  if (launch_.arguments.empty()) {
    end_.start_error = "no program given";
    return false;
  }
  if (!open_pipe(output_) || !open_pipe(error_)) {
    end_.start_error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, output_.write, STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, error_.write, STDERR_FILENO);
  // Its own process group, so that it and everything it starts can be ended
  // together; and the signal dispositions of a fresh process.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setpgroup(&attributes, 0);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                              POSIX_SPAWN_SETSIGMASK);
  std::vector<std::string> arguments = launch_.arguments;
  std::vector<std::string> environment = environment_with(launch_.environment);
  int failed = 0;
  {
    const TerminationSignalsHeld held;
    failed = ::posix_spawnp(&pid_, arguments.front().c_str(), &actions, &attributes,
                            pointers_to(arguments).data(), pointers_to(environment).data());
    if (failed == 0) listed_slot_ = list_group(pid_);
  }
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  close_fd(output_.write);
  close_fd(error_.write);
  if (failed != 0) {
    end_.start_error = arguments.front() + ": " + std::strerror(failed);
    return false;
  }
  end_.started = true;
  return true;
}

void Child::pump(std::chrono::milliseconds wait) {
  std::array<pollfd, 2> fds{{{output_.read, POLLIN, 0}, {error_.read, POLLIN, 0}}};
  const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
  if (ready <= 0) return;
  if (output_.read >= 0 && fds[0].revents != 0 &&
      !read_available(output_.read, end_.output, launch_.keep_bytes)) {
    close_fd(output_.read);
  }
  if (error_.read >= 0 && fds[1].revents != 0 &&
      !read_available(error_.read, end_.error, launch_.keep_bytes)) {
    close_fd(error_.read);
  }
}

bool Child::reap(int options) {
  int status = 0;
  pid_t got = 0;
  do {
    got = ::waitpid(pid_, &status, options);
  } while (got < 0 && errno == EINTR);
  if (got != pid_) return false;
  if (WIFEXITED(status)) {
    end_.exited = true;
    end_.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end_.signal = signal_text(WTERMSIG(status));
  }
  return true;
}

void Child::run(ClientExitWatcher* watcher) {
  const auto started = Clock::now();
  const auto deadline = started + launch_.bound;
  constexpr std::chrono::milliseconds kTick{20};
  bool ended = false;
  // Once both streams have ended the client is most likely exiting: it is
  // looked for again after 1 ms, then after twice as long each time.
  std::chrono::milliseconds nap{1};
  while (!ended) {
    const auto now = Clock::now();
    if (now >= deadline) {
      end_.timed_out = true;
      end_group(pid_);
      reap(0);
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (streams_open()) {
      pump(std::min(left, kTick));
    } else {
      std::this_thread::sleep_for(std::min(left, nap));
      nap = std::min(nap * 2, kTick);
    }
    ended = reap(WNOHANG);
  }
  end_.elapsed_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  if (watcher != nullptr) watcher->client_exited();
  // What it left in its group: a little while to end by itself, then ended.
  const auto grace_end = Clock::now() + kGroupGrace;
  while (group_exists(pid_) && Clock::now() < grace_end) {
    if (streams_open()) {
      pump(kTick);
    } else {
      std::this_thread::sleep_for(kTick);
    }
  }
  if (group_exists(pid_)) {
    end_.group_left = true;
    end_group(pid_);
  }
  // Its id may now be given to another group, which no signal must reach.
  unlist_group(listed_slot_);
  listed_slot_ = kGroupSlots;
  // Whatever still holds its streams (a process that left the group) gets a
  // bounded while before the runner stops reading.
  const auto drain_end = Clock::now() + kDrainAfterExit;
  while (streams_open() && Clock::now() < drain_end) pump(kTick);
}

}  // namespace

ClientEnd run_client(const ClientLaunch& launch, ClientExitWatcher* watcher) {
  ClientEnd end;
  Child child(launch, end);
  if (child.start()) child.run(watcher);
  return end;
}

void end_clients_when_interrupted() {
  struct sigaction action {};
  action.sa_handler = end_clients_and_die;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    // A signal the runner was started with ignored (nohup) stays ignored.
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

bool process_running(std::uint64_t pid) {
  const auto id = static_cast<pid_t>(pid);
  if (id <= 0 || static_cast<std::uint64_t>(id) != pid) return false;
  if (::kill(id, 0) != 0 && errno != EPERM) return false;
#if defined(__linux__)
  // A zombie waits for its parent to collect it: it runs no more.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t close = text.rfind(')');
  if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return false;
#endif
  return true;
}

void end_process(std::uint64_t pid, std::chrono::milliseconds grace) {
  const auto id = static_cast<pid_t>(pid);
  if (id <= 0 || static_cast<std::uint64_t>(id) != pid) return;
  ::kill(id, SIGTERM);
  const auto deadline = Clock::now() + grace;
  while (process_running(pid) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (process_running(pid)) ::kill(id, SIGKILL);
}

}  // namespace vantix::platform
