// The driver's command line.
#pragma once

#include <string>
#include <vector>

#include "report.h"
#include "server_session.h"
#include "workloads.h"

namespace vantix::bench {

// Every server goes through the chosen workloads under the same `settings`, and the round counts
// say how often.
struct Options {
  // workload_table() takes the first entry as the reference of its ratio column, so the list must
  // not be empty or reordered.
  std::vector<ServerProgram> servers;  // the floor first
  std::vector<Workload> workloads = {Workload::kStartup, Workload::kThroughput,
                                     Workload::kRoundTrip, Workload::kBigLine};
  // The p90 of W1 interpolates between ranks: 30 good runs give rank 29 × 0.9 = 26.1, just above
  // the 27th smallest reply time.
  int startup_rounds = 30;
  int rounds = 5;
  int big_line_rounds = 3;  // a big-line run of the TypeScript peer takes half a minute
  // run_rounds() drops a server whose warm-up fails; with 0 here, a server that cannot do the
  // workload fails in its timed rounds instead.
  int warmup_rounds = 1;
  std::string goals_for;  // the server whose goals are checked; empty: none
  // summarize() divides by the request and round-trip counts in here, so it needs the same
  // settings the runs were made with.
  Settings settings;
};

// The defaults in parentheses are typed by hand; a changed default in Options, such as 30 start-up
// rounds, must be changed here too.
inline constexpr const char* kUsage =
    R"(usage: stdio_bench --floor PATH [--server NAME=COMMAND]... [options]

Runs newline-delimited JSON-RPC servers over pipes through four workloads,
alternating the servers round by round, and prints markdown tables of medians
with each server's ratio to the floor.

  --floor PATH          the floor program (answers every line; echoes with -e)
  --server NAME=COMMAND a server to measure; COMMAND is split at spaces (no
                        quoting), a program without a slash is looked up in PATH
  --modern-server NAME=COMMAND  a server of the modern MCP era: W1 sends
                        server/discover, every call carries _meta, no handshake
  --goals NAME          also check the project's goals for this server
  --workloads LIST      comma-separated subset of w1,w2,w3,w4 (all)
  --startup-rounds N    W1 runs per server (30)
  --rounds N            W2 and W3 runs per server (5)
  --big-line-rounds N   W4 runs per server (3)
  --warmup N            untimed runs per server before W1, W2, W3 (1)
  --requests N          W2 pipelined calls per run (100000)
  --round-trips N       W3 timed round trips per run (5000)
  --big-mib N           W4 text size in MiB (16)
  --cpu N               the CPU that W3 pins driver and server to (0)
  --nap-us N            W2 reader's nap after a short read, 0 = eager (50)
  --timeout SECONDS     per run, after which the server is killed (120)
  --exit-timeout SECONDS  allowed from closing standard input to the exit (10)
)";

// Fills `options` from the command line; false with `error` set on a mistake.
bool parse_options(int argc, char** argv, Options& options, std::string& error);

}  // namespace vantix::bench
