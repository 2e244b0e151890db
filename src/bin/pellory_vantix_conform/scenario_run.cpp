#include "scenario_run.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "checks/details.h"
#include "launch_traffic.h"
#include "platform/launcher_script.h"
#include "stub/era.h"

namespace vantix::conform {
namespace {

constexpr std::chrono::milliseconds kServerGrace{2000};
constexpr std::string_view kJournalPrefix = "journal-";

std::vector<std::string> journals_in(const std::string& directory) {
  std::vector<std::string> journals;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(kJournalPrefix) && name.ends_with(".ndjson")) journals.push_back(entry.path().string());
  }
  std::sort(journals.begin(), journals.end());
  return journals;
}

// The pids of launches whose journal records no end, while still running.
std::vector<std::uint64_t> servers_running(const std::string& directory) {
  std::vector<std::uint64_t> running;
  for (const std::string& journal : journals_in(directory)) {
    const auto launches = read_traffic(journal);
    if (!launches) continue;
    for (const LaunchTraffic& launch : *launches) {
      if (!launch.recorded_end && platform::process_running(launch.pid)) running.push_back(launch.pid);
    }
  }
  return running;
}

// At the moment the client has exited, before the runner ends its group:
// which of its servers are still running.
class ServerWatch final : public platform::ClientExitWatcher {
 public:
  explicit ServerWatch(std::string directory) : directory_(std::move(directory)) {}
  void client_exited() override { running_ = servers_running(directory_); }
  const std::vector<std::uint64_t>& running() const { return running_; }

 private:
  std::string directory_;
  std::vector<std::uint64_t> running_;
};

std::string context_json(const Scenario& scenario) {
  return R"({"name":)" + checks::json_string(scenario.name) + R"(,"text":)" +
         checks::json_string("conformance " + scenario.name) + R"(,"era":)" +
         checks::json_string(scenario.era) + R"(,"expect":)" +
         checks::json_string(expect_name(scenario.expect)) + "}";
}

}  // namespace

// A legacy scenario hints the revision its companion answers initialize
// with (2025-06-18): a client that asks for the hinted revision and, as the
// 2025-06-18 lifecycle asks, disconnects on an answer it does not speak,
// then meets the server the scenario is about instead of a version clash.
// The companion's replies stay as they are: every atlas row and baseline
// was recorded against them.
std::string_view first_revision(std::string_view era) noexcept {
  return era == "legacy" ? stub::kLegacyRevision : stub::kModernRevision;
}

ScenarioRun run_scenario(const Scenario& scenario, const RunSettings& settings) {
  ScenarioRun run;
  run.scenario = scenario;
  run.bound_ms = static_cast<double>(settings.timeout.count());
  run.directory = settings.scratch + "/" + scenario.name;
  std::error_code made;
  std::filesystem::create_directory(run.directory, made);
  if (made) {
    run.harness_error = "cannot make " + run.directory + ": " + made.message();
    return run;
  }
  // The whole plan is in the launcher's command line: a client passes its
  // server only a few variables of its own environment, if any.
  std::vector<std::string> command = {settings.companion, "--journal",
                                      run.directory + "/" + std::string(kJournalPrefix) + "%p.ndjson",
                                      "--era", scenario.era};
  command.insert(command.end(), scenario.faults.begin(), scenario.faults.end());
  std::string error;
  const auto launcher = platform::write_launcher(run.directory + "/server", command, error);
  if (!launcher) {
    run.harness_error = error;
    return run;
  }
  run.server_path = *launcher;

  platform::ClientLaunch launch;
  launch.arguments = settings.client;
  launch.arguments.push_back(run.server_path);
  launch.environment = {
      "MCP_SERVER_COMMAND=" + run.server_path,
      "MCP_CONFORMANCE_SCENARIO=" + scenario.name,
      "MCP_CONFORMANCE_PROTOCOL_VERSION=" + std::string(first_revision(scenario.era)),
      "MCP_CONFORMANCE_CONTEXT=" + context_json(scenario),
  };
  launch.bound = settings.timeout;
  launch.keep_bytes = settings.keep_bytes;
  ServerWatch watch(run.directory);
  const auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
  run.bound_utc_ms = std::chrono::duration<double, std::milli>(since_1970 + settings.timeout).count();
  run.client = platform::run_client(launch, &watch);
  if (!run.client.started) {
    run.harness_error = "cannot start the client: " + run.client.start_error;
  }
  run.outlived = watch.running();
  // Servers that left the client's group (or outlived it in it and were
  // ended with it): whatever still runs is ended now.
  for (const std::uint64_t pid : servers_running(run.directory)) {
    platform::end_process(pid, kServerGrace);
    run.ended.push_back(pid);
  }
  for (const std::uint64_t pid : run.outlived) {
    if (std::find(run.ended.begin(), run.ended.end(), pid) == run.ended.end()) run.ended.push_back(pid);
  }
  run.journals = journals_in(run.directory);
  return run;
}

}  // namespace vantix::conform
