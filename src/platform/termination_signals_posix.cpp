#include <pthread.h>
#include <unistd.h>

#include <array>
#include <csignal>

#include "platform/termination_signals.h"

namespace vantix::platform {
namespace {

struct Watched {
  int number;
  const char* name;
};

constexpr std::array<Watched, 3> kWatched = {{
    {SIGTERM, "SIGTERM"},
    {SIGINT, "SIGINT"},
    {SIGHUP, "SIGHUP"},
}};

struct Watch {
  sigset_t signals{};
  sigset_t unblocked{};  // the mask before block_termination_signals
  TerminationHandler handler = nullptr;
  void* context = nullptr;
};

// Set on the main thread before the watching thread starts, read by it after.
Watch& watch() noexcept {
  static Watch state;
  return state;
}

const char* name_of(int number) noexcept {
  for (const Watched& watched : kWatched) {
    if (watched.number == number) return watched.name;
  }
  return "signal";
}

// Ends the process by `number` with its default action: the signal is
// unblocked in this thread only, so it is this thread that takes it.
[[noreturn]] void end_by(int number) noexcept {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(number, &action, nullptr);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, number);
  ::pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
  ::raise(number);
  ::_exit(128 + number);  // not reached: the default action ends the process
}

// The watching thread: every watched signal stays blocked in every thread,
// and this one takes them one at a time.
void* wait_for_signals(void*) {
  for (;;) {
    int number = 0;
    if (::sigwait(&watch().signals, &number) != 0) continue;
    if (!watch().handler(watch().context, name_of(number))) end_by(number);
  }
}

}  // namespace

bool block_termination_signals() noexcept {
  Watch& watch = platform::watch();
  sigemptyset(&watch.signals);
  bool any = false;
  for (const Watched& watched : kWatched) {
    struct sigaction current {};
    if (::sigaction(watched.number, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN) continue;  // inherited ignored: stays so
    sigaddset(&watch.signals, watched.number);
    any = true;
  }
  return any && ::pthread_sigmask(SIG_BLOCK, &watch.signals, &watch.unblocked) == 0;
}

bool watch_blocked_signals(TerminationHandler handler, void* context) noexcept {
  Watch& watch = platform::watch();
  watch.handler = handler;
  watch.context = context;
  pthread_attr_t attributes;
  bool started = false;
  if (::pthread_attr_init(&attributes) == 0) {
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attributes, std::size_t{256} * 1024);
    pthread_t thread{};
    started = ::pthread_create(&thread, &attributes, wait_for_signals, nullptr) == 0;
    ::pthread_attr_destroy(&attributes);
  }
  if (!started) ::pthread_sigmask(SIG_SETMASK, &watch.unblocked, nullptr);
  return started;
}

}  // namespace vantix::platform
