#include "rounds.h"

#include <cstdio>

namespace vantix::bench {

std::vector<std::vector<RunResult>> run_rounds(RunFunction run,
                                               const std::vector<ServerProgram>& servers,
                                               const RoundPlan& plan, const Settings& settings) {
  std::vector<std::vector<RunResult>> results(servers.size());
  std::vector<size_t> able;  // indexes of the servers still in the rounds
  for (size_t i = 0; i < servers.size(); ++i) able.push_back(i);
  for (int warmup = 0; warmup < plan.warmup_rounds; ++warmup) {
    std::vector<size_t> still_able;
    for (size_t i : able) {
      RunResult result = run(servers[i], settings);
      if (result.ok) {
        still_able.push_back(i);
      } else {
        std::fprintf(stderr, "%s: %s failed its warm-up run (%s) and is left out\n",
                     plan.label.c_str(), servers[i].name.c_str(), result.error.c_str());
        results[i].push_back(std::move(result));
      }
    }
    able = std::move(still_able);
  }
  for (int round = 0; round < plan.rounds && !able.empty(); ++round) {
    // Each round starts with the next server, so no server is always first.
    for (size_t k = 0; k < able.size(); ++k) {
      size_t i = able[(round + k) % able.size()];
      results[i].push_back(run(servers[i], settings));
    }
    std::fprintf(stderr, "\r%s: round %d of %d", plan.label.c_str(), round + 1, plan.rounds);
  }
  std::fprintf(stderr, "\n");
  return results;
}

}  // namespace vantix::bench
