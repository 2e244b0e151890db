// Running a program under test as a child: its own process group (a job
// object on Windows), its standard output and error read into bounded
// buffers, a time bound after which it is ended, and nothing it started left
// behind in its group when it is done.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantix::platform {

struct ClientLaunch {
  std::vector<std::string> arguments;  // the program first; looked up on PATH
  std::vector<std::string> environment;  // NAME=value pairs set over the runner's own
  std::chrono::milliseconds bound{30000};
  std::size_t keep_bytes = 0;  // of each stream, kept in memory; the rest counted
};

// One of the child's streams: the first `keep_bytes` bytes and how many came.
struct CapturedStream {
  std::string kept;
  std::uint64_t total = 0;
  bool truncated() const noexcept { return total > kept.size(); }
};

// Called once the client has exited and before its group is ended: what the
// runner needs to see while a server the client left behind may still run.
class ClientExitWatcher {
 public:
  ClientExitWatcher() = default;
  ClientExitWatcher(const ClientExitWatcher&) = delete;
  ClientExitWatcher& operator=(const ClientExitWatcher&) = delete;
  ClientExitWatcher(ClientExitWatcher&&) = delete;
  ClientExitWatcher& operator=(ClientExitWatcher&&) = delete;
  virtual ~ClientExitWatcher() = default;
  virtual void client_exited() = 0;
};

struct ClientEnd {
  bool started = false;
  std::string start_error;  // why it could not be started
  bool exited = false;      // exited with `status`
  int status = 0;
  std::string signal;       // the signal that ended it, by name
  bool timed_out = false;   // the runner ended it at the bound
  bool group_left = false;  // processes of its group outlived it and were ended
  double elapsed_ms = 0;
  CapturedStream output;
  CapturedStream error;
};

// Runs the client to its end, within the bound: at the bound, SIGTERM to its
// group, then SIGKILL after a grace (TerminateJobObject on Windows). Its
// streams are read while it runs and for a short while after it exits, so
// that a grandchild holding them open cannot hold the run.
ClientEnd run_client(const ClientLaunch& launch, ClientExitWatcher* watcher);

// Makes SIGINT, SIGTERM and SIGHUP (Ctrl-C, a CI job cancelled, a closed
// terminal) end the group of every client still running before the runner
// ends by that signal: each client has a process group of its own, out of
// reach of the terminal's Ctrl-C, and would otherwise outlive the runner with
// the servers it started. Call once, before the first client starts. (On
// Windows a client's job object ends with the runner already.)
void end_clients_when_interrupted();

// Whether a process with this id is running (a zombie counts as ended).
bool process_running(std::uint64_t pid);
// Ends the process: a polite request, then by force after `grace`.
void end_process(std::uint64_t pid, std::chrono::milliseconds grace);

}  // namespace vantix::platform
