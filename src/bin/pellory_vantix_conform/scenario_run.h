// One scenario, run: its directory with the server launcher, the client
// started with the scenario's environment, every launch's journal read
// back, and nothing the client started left running.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "catalogue.h"
#include "json/value.h"
#include "platform/client_process.h"

namespace vantix::conform {

struct RunSettings {
  std::string companion;            // absolute path
  std::vector<std::string> client;  // the client's command line
  std::chrono::milliseconds timeout{30000};
  std::string scratch;  // the runner's private directory
  std::size_t keep_bytes = 4U << 20U;
};

struct ScenarioRun {
  Scenario scenario;
  std::string directory;              // its folder under the scratch directory
  std::string server_path;            // the launcher the client was given
  platform::ClientEnd client;
  std::vector<std::string> journals;  // one per launch
  std::vector<std::uint64_t> outlived;  // server pids running when the client had exited
  std::vector<std::uint64_t> ended;     // of those, the ones the runner ended
  std::string harness_error;          // the scenario could not be judged
  double bound_ms = 0;                // the scenario's time bound
  // Milliseconds since 1970 (UTC) when the bound ran out, had the client
  // still run then: at or before the runner's signal.
  double bound_utc_ms = 0;
};

ScenarioRun run_scenario(const Scenario& scenario, const RunSettings& settings);

// The revision a client is to speak first in an era.
std::string_view first_revision(std::string_view era) noexcept;

}  // namespace vantix::conform
