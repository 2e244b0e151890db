#include "rounds.h"

#include <algorithm>
#include <cstdio>
#include <random>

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
  // Each round runs the servers in a new order: a server that always ran
  // first, or always right after the same one, would carry what that place
  // costs (a predecessor's exit still syncing its journal, say) into its
  // figures. The order is shuffled from a fixed seed, so runs repeat.
  std::mt19937 shuffler(0x5eed);
  for (int round = 0; round < plan.rounds && !able.empty(); ++round) {
    std::shuffle(able.begin(), able.end(), shuffler);
    for (size_t i : able) results[i].push_back(run(servers[i], settings));
    std::fprintf(stderr, "\r%s: round %d of %d", plan.label.c_str(), round + 1, plan.rounds);
  }
  std::fprintf(stderr, "\n");
  return results;
}

}  // namespace vantix::bench
