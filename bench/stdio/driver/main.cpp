// stdio_bench: measures newline-delimited JSON-RPC servers over pipes beside
// a floor program that does nothing but answer lines. See kUsage in options.h.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "options.h"
#include "report.h"
#include "rounds.h"
#include "watchdog.h"

namespace vantix::bench {
namespace {

struct WorkloadRun {
  RunFunction run;
  const char* label;
};

WorkloadRun workload_run(Workload workload) {
  switch (workload) {
    case Workload::kStartup:
      return {run_startup, "W1 start-up"};
    case Workload::kThroughput:
      return {run_throughput, "W2 throughput"};
    case Workload::kRoundTrip:
      return {run_round_trips, "W3 round trip"};
    case Workload::kBigLine:
      return {run_big_line, "W4 big line"};
  }
  return {};
}

int rounds_of(Workload workload, const Options& options) {
  switch (workload) {
    case Workload::kStartup:
      return options.startup_rounds;
    case Workload::kBigLine:
      return options.big_line_rounds;
    default:
      return options.rounds;
  }
}

int goals_index(const Options& options) {
  for (size_t i = 1; i < options.servers.size(); ++i) {
    if (options.servers[i].name == options.goals_for) return static_cast<int>(i);
  }
  return -1;
}

// Runs every workload and prints its table; returns 1 when a run of the
// server whose goals are checked failed.
int run_benchmark(const Options& options) {
  int goals_server = goals_index(options);
  std::map<Workload, Comparison> comparisons;
  bool goals_server_failed = false;
  for (Workload workload : options.workloads) {
    WorkloadRun what = workload_run(workload);
    // W4 has no warm-up: the workloads before it have warmed the caches, and
    // one run of the TypeScript peer takes half a minute.
    int warmup = workload == Workload::kBigLine ? 0 : options.warmup_rounds;
    RoundPlan plan{what.label, warmup, rounds_of(workload, options)};
    auto results = run_rounds(what.run, options.servers, plan, options.settings);
    std::vector<ServerSummary> summaries;
    for (size_t i = 0; i < options.servers.size(); ++i) {
      summaries.push_back(
          {options.servers[i].name, summarize(workload, results[i], options.settings)});
    }
    std::cout << workload_table(workload, summaries, options.settings) << std::flush;
    if (goals_server > 0) {
      comparisons[workload] = {summaries.front().summary, summaries[goals_server].summary};
      const Summary& s = summaries[goals_server].summary;
      goals_server_failed |= s.good_runs < s.runs || s.runs == 0;
    }
  }
  if (goals_server > 0) std::cout << goals_table(options.goals_for, comparisons) << std::flush;
  return goals_server_failed ? 1 : 0;
}

}  // namespace
}  // namespace vantix::bench

int main(int argc, char** argv) {
  using namespace vantix::bench;
  Options options;
  std::string error;
  if (!parse_options(argc, argv, options, error)) {
    std::cerr << "stdio_bench: " << error << "\n\n" << kUsage;
    return 64;
  }
  if (!options.goals_for.empty() && goals_index(options) < 0) {
    std::cerr << "stdio_bench: --goals names no --server: " << options.goals_for << "\n";
    return 64;
  }
  // The servers answer with the bare text; a prefix from the caller's
  // environment would make every echo check fail.
  unsetenv("STUB_PREFIX");
  signal(SIGPIPE, SIG_IGN);
  install_watchdog();
  return run_benchmark(options);
}
