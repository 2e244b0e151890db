/*
 * On SIGALRM, kills one process group; two atomics link the handler to its callers.
 */
#include "watchdog.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace vantix::bench {
namespace {

std::atomic<pid_t> watched_group{-1};
std::atomic<bool> fired{false};

// Group 0 must be skipped: kill(0) would hit the caller's own process group.
void on_alarm(int) {
  fired = true;
  pid_t group = watched_group;
  if (group > 0) kill(-group, SIGKILL);
}

}  // namespace

void install_watchdog() {
  struct sigaction action {};
  action.sa_handler = on_alarm;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
}

// Stores the group before alarm() starts, so the handler finds it.
void arm_watchdog(pid_t group, unsigned seconds) {
  fired = false;
  watched_group = group;
  alarm(seconds);
}

void disarm_watchdog() {
  alarm(0);
  watched_group = -1;
}

bool watchdog_fired() { return fired; }

}  // namespace vantix::bench
