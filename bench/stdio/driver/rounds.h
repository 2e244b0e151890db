// Runs one workload for every server, alternating the servers round by round
// so that drift of the machine (frequency, other load) touches all alike.
#pragma once

#include <string>
#include <vector>

#include "server_session.h"
#include "workloads.h"

namespace vantix::bench {

using RunFunction = RunResult (*)(const ServerProgram&, const Settings&);

struct RoundPlan {
  std::string label;  // for the progress line on standard error
  int warmup_rounds = 1;
  int rounds = 1;
};

// The timed runs of each server, in the order of `servers`. A server whose
// warm-up run fails cannot do the workload: it is left out of the rounds and
// its results hold only that failure.
std::vector<std::vector<RunResult>> run_rounds(RunFunction run,
                                               const std::vector<ServerProgram>& servers,
                                               const RoundPlan& plan, const Settings& settings);

}  // namespace vantix::bench
