// The four workloads. Each call is one run against a freshly started server.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server_session.h"

namespace vantix::bench {

struct Settings {
  long requests = 100000;                    // W2
  long round_trips = 5000;                   // W3, timed
  long warm_round_trips = 200;               // W3, untimed first
  int round_trip_cpu = 0;                    // W3: driver and server share this CPU
  size_t big_text_bytes = 16u << 20;         // W4
  std::chrono::microseconds reader_nap{50};  // W2, see LineReader::set_nap
  unsigned timeout_seconds = 120;
  unsigned exit_timeout_seconds = 10;
};

// What one run measured; each workload fills the fields it names.
struct RunResult {
  bool ok = false;
  std::string error;
  long peak_rss_kib = -1;
  double exit_ms = 0;            // W1
  double reply_ms = 0;           // W1: spawn to the initialize response
  double elapsed_s = 0;          // W2, W4: first byte written to last reply read
  long long server_cpu_ns = -1;  // W2-W4: server threads inside the timed region
  // From wait4, over the server's whole life: CPU time, the share of it spent
  // in the kernel, and page faults (deterministic, unlike times, and on a
  // virtual machine a large part of start-up and big-line costs).
  double server_life_cpu_ms = 0;
  double server_sys_share = 0;
  long page_faults = 0;
  long long driver_cpu_ns = 0;          // W2, W3
  std::vector<uint32_t> round_trip_ns;  // W3
  size_t line_bytes = 0;                // W4: the request line
};

RunResult run_startup(const ServerProgram& server, const Settings& settings);
RunResult run_throughput(const ServerProgram& server, const Settings& settings);
RunResult run_round_trips(const ServerProgram& server, const Settings& settings);
RunResult run_big_line(const ServerProgram& server, const Settings& settings);

// Shared by the workloads: copies the end of a session into `result`, and
// fails the run when the server did not end by itself with status 0.
void record_end(const SessionEnd& end, RunResult& result);

}  // namespace vantix::bench
