// Medians over the runs of each server and the markdown tables that show
// them beside the floor's.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "workloads.h"

namespace vantix::bench {

enum class Workload { kStartup, kThroughput, kRoundTrip, kBigLine };

// The figures of one server in one workload: medians over its good runs
// (NaN where a figure does not apply or no run succeeded).
struct Summary {
  int good_runs = 0;
  int runs = 0;
  std::string errors;  // the distinct errors of the failed runs
  double peak_rss_mib = 0;
  double reply_ms = 0, reply_p90_ms = 0, exit_ms = 0;  // W1
  double elapsed_s = 0, requests_per_s = 0;            // W2 (elapsed also W4)
  double server_cpu_us = 0;  // per request (W2), per round trip (W3), per run (W4)
  double driver_cpu_us = 0;  // per request or round trip
  double server_sys_share = 0;
  double server_life_cpu_ms = 0;
  double page_faults = 0;
  double round_trip_us = 0, round_trip_p99_us = 0;  // W3
  double mib_per_s = 0, rss_per_line = 0;           // W4
};

Summary summarize(Workload workload, const std::vector<RunResult>& runs, const Settings& settings);

struct ServerSummary {
  std::string name;
  Summary summary;
};

// One markdown table; `servers` starts with the floor, the reference of the
// ratio column.
std::string workload_table(Workload workload, const std::vector<ServerSummary>& servers,
                           const Settings& settings);

// The floor's and one server's summary of a workload.
struct Comparison {
  Summary floor;
  Summary server;
};

// The project's goals for `server` against the floor, one row each, for the
// workloads that were run.
std::string goals_table(const std::string& server,
                        const std::map<Workload, Comparison>& comparisons);

}  // namespace vantix::bench
