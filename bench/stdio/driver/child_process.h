// A server under test: a child process whose standard input and output are
// pipes held by the driver, and the readings taken from it through /proc.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace vantix::bench {

struct ChildProcess {
  pid_t pid = -1;
  int input_fd = -1;   // the driver writes the server's standard input here
  int output_fd = -1;  // and reads its standard output here
};

struct ChildExit {
  int status = 0;  // as wait4 gives it
  rusage usage{};  // whole life of the child
};

// Starts `argv` with posix_spawn (no copy of the driver's memory, so the cost
// does not grow with the driver) in a process group of its own, standard
// error on /dev/null and the driver's environment. Returns the child with
// pid -1 and `error` set when the program cannot be started.
ChildProcess start_child(const std::vector<std::string>& argv, std::string& error);

// Closes the write end of the child's standard input, which is its signal to end.
void close_child_input(ChildProcess& child);

// Waits for the child and closes what is left of its pipes.
ChildExit reap_child(ChildProcess& child);

// Kills the child's whole process group (wrappers such as sh included).
void kill_child(const ChildProcess& child);

// The peak resident set of a live process (VmHWM), in KiB; -1 when gone.
// wait4's ru_maxrss is no substitute: exec carries over the high-water mark
// of the image it replaces, which for posix_spawn is the driver's own.
long peak_rss_kib(pid_t pid);

// CPU time used so far by the live threads of a process (schedstat), in ns;
// -1 when unknown.
long long cpu_time_ns(pid_t pid);

}  // namespace vantix::bench
