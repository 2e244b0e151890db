// Starting the server as a child process and running it to its end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

#include "child_setup.h"
#include "input_feed.h"
#include "outcome.h"

namespace vantix::test {

// Bounds every run so that a hanging server fails its test instead of the
// whole suite. Generous on purpose: this guards against hangs, it does not
// measure speed.
inline constexpr std::chrono::seconds kChildDeadline{120};

// The test's ends of a started child's descriptors; -1 where there is none.
struct SpawnedChild {
  pid_t pid = -1;
  int input = -1;   // write end of its standard input (InputMode::pipe)
  int output = -1;  // read end of its standard output (OutputMode::pipe)
  int error = -1;   // read end of its standard error
  // The read end of a preloaded input pipe, kept to count unread bytes, or
  // the silent write end of a non-blocking one, kept open while it runs.
  int kept_input_end = -1;
};

// Starts the child as `setup` says. `preload` is the whole input for
// InputMode::preloaded. Throws std::runtime_error when it cannot be started.
SpawnedChild spawn_child(const ChildSetup& setup, std::string_view preload = {});

// Waits for the child to end, killing it with SIGKILL once `deadline` has
// passed, and records how it ended in `outcome`.
void wait_for_child(pid_t pid, std::chrono::steady_clock::time_point deadline, Outcome& outcome);

// Runs the child to its end: writes `input` to its standard input (when that
// is a pipe) and closes it, while collecting standard output and standard
// error, so that neither side can block the other however large they are.
Outcome run_child(const ChildSetup& setup, InputFeed& input);
Outcome run_child(const ChildSetup& setup, std::string input = {});

}  // namespace vantix::test
