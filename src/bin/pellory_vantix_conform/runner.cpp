/*
 * Carries out a whole conformance run, and prints the scenario catalogue on request.
 * run_conformance first settles what can be refused early (scenarios, baseline, companion), then
 * makes the scratch directory, hands the scenarios to run_all and writes each form of the results
 * from the verdicts it gets back. The helpers report trouble through an error string or a false
 * return, which run_conformance turns into kExitUsage. While scenarios run, the worker threads
 * write to a shared index, a slot per scenario and the locked progress lines; what follows run_all
 * is back on the calling thread.
 */
#include "runner.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "baseline.h"
#include "checks/details.h"
#include "platform/run_files.h"
#include "results_output.h"
#include "scenario_run.h"
#include "verdict.h"

namespace vantix::conform {
namespace {

constexpr std::string_view kProgram = "pellory_vantix_conform: ";
// 16 * 2^20 = 16777216 bytes. The message in read_baseline spells the limit out, so the two change
// together.
constexpr std::size_t kMaxBaselineBytes = 16U << 20U;

#if defined(_WIN32)
constexpr std::string_view kCompanionName = "pellory_vantix_faults.exe";
#else
constexpr std::string_view kCompanionName = "pellory_vantix_faults";
#endif

int usage(const std::string& why) {
  std::cerr << kProgram << why << "\n";
  return kExitUsage;
}

// An ad hoc run is a single scenario built from the options, and wins over names and suite.
// Otherwise the scenarios named are taken in the order given, and one unknown name refuses the
// whole run. The result can still be empty, when a suite matches nothing; the caller checks for
// that.
std::optional<std::vector<Scenario>> chosen_scenarios(const Options& options, std::string& error) {
  std::vector<Scenario> chosen;
  if (options.ad_hoc) {
    Scenario scenario;
    scenario.name = std::string(kAdHocName);
    scenario.section = Section::ad_hoc;
    scenario.era = options.ad_hoc_era;
    scenario.faults = options.ad_hoc_faults;
    scenario.expect = options.ad_hoc_expect;
    scenario.provokes = "the faults given with --faults";
    // No launch rule applies to a legacy ad hoc server; any other era gets the kDiscoverFirst
    // rule.
    scenario.launch_rules = options.ad_hoc_era == "legacy" ? 0U : unsigned{kDiscoverFirst};
    chosen.push_back(std::move(scenario));
    return chosen;
  }
  for (const std::string& name : options.scenarios) {
    const auto& all = catalogue();
    const auto found = std::find_if(all.begin(), all.end(), [&](const Scenario& s) { return s.name == name; });
    if (found == all.end()) {
      error = "no scenario named '" + name + "' (pellory_vantix_conform list names them)";
      return std::nullopt;
    }
    chosen.push_back(*found);
  }
  // The suite counts only when no scenario is named.
  if (options.scenarios.empty()) {
    for (const Scenario& scenario : catalogue()) {
      if (in_suite(scenario, options.suite)) chosen.push_back(scenario);
    }
  }
  return chosen;
}

std::optional<Baseline> read_baseline(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  // Asks for one byte more than the limit, so the size read tells the cases apart: a file of
  // 16777216 bytes passes, a longer one yields 16777217 and is refused without reading the rest.
  std::string text(kMaxBaselineBytes + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (text.size() > kMaxBaselineBytes) {
    error = path + ": larger than 16 MiB";
    return std::nullopt;
  }
  auto baseline = parse_baseline(text, path, error);
  if (!baseline) return std::nullopt;
  // A misspelt name would match no scenario and go unnoticed, so it is refused here with its line.
  // The ad hoc name is let through separately, because chosen_scenarios builds that scenario
  // itself instead of finding it in the catalogue.
  for (const BaselineEntry& entry : baseline->entries) {
    const auto& all = catalogue();
    const bool known = entry.scenario == kAdHocName ||
                       std::any_of(all.begin(), all.end(), [&](const Scenario& s) { return s.name == entry.scenario; });
    if (!known) {
      error = path + ":" + std::to_string(entry.line) + ": no scenario named '" + entry.scenario + "'";
      return std::nullopt;
    }
  }
  return baseline;
}

// A path given by the user is made absolute because it ends up in the launcher's command line,
// which need not be run from this directory. If that fails, the path is used as given.
std::string companion_path(const Options& options, const char* argv0) {
  if (!options.companion.empty()) {
    std::error_code ignored;
    const auto absolute = std::filesystem::absolute(options.companion, ignored);
    return ignored ? options.companion : absolute.string();
  }
  const std::filesystem::path self = platform::own_executable_path(argv0);
  const std::filesystem::path beside = self.parent_path() / kCompanionName;
  // In a build tree each program has a directory of its own.
  const std::filesystem::path built =
      self.parent_path().parent_path() / "pellory_vantix_faults" / kCompanionName;
  std::error_code ignored;
  // The build tree's copy is taken only when nothing lies beside this program. When neither exists
  // the path beside it is returned, so the caller's error names the place to install to.
  return (!std::filesystem::exists(beside, ignored) && std::filesystem::exists(built, ignored) ? built : beside)
      .string();
}

// Runs every scenario, `jobs` at a time, each result in its place, the
// baseline applied before its progress line, which says what the table will.
std::vector<ScenarioVerdict> run_all(const std::vector<Scenario>& scenarios, const RunSettings& settings,
                                     const Options& options, const Baseline& baseline) {
  // Sized once and never resized while threads run: each worker writes only the slots whose index
  // it drew, so storing a result needs no lock.
  std::vector<std::optional<ScenarioVerdict>> slots(scenarios.size());
  std::atomic<std::size_t> next{0};
  std::mutex progress;
  const auto worker = [&] {
    // The atomic increment hands each index to exactly one worker. A worker stops at the first
    // index past the end, so once all are joined every slot is filled.
    for (std::size_t i = next++; i < scenarios.size(); i = next++) {
      ScenarioVerdict verdict = judge(run_scenario(scenarios[i], settings), options.allow_warnings);
      apply_baseline(verdict, baseline);
      {
        const std::lock_guard lock(progress);
        std::cerr << kProgram << scenarios[i].name << ": " << status_word(verdict) << "\n";
      }
      slots[i] = std::move(verdict);
    }
  };
  std::vector<std::thread> threads;
  // The calling thread is a worker too, so one thread fewer is started: 4 jobs and 3 scenarios
  // give a count of 3, two new threads and this one. With a count of 0 or 1 this thread does all
  // the work.
  const unsigned count = std::min<unsigned>(options.jobs, static_cast<unsigned>(scenarios.size()));
  for (unsigned t = 1; t < count; ++t) threads.emplace_back(worker);
  worker();
  for (std::thread& thread : threads) thread.join();
  std::vector<ScenarioVerdict> verdicts;
  verdicts.reserve(slots.size());
  for (auto& slot : slots) verdicts.push_back(std::move(*slot));
  return verdicts;
}

// One form that cannot be written does not stop the others; the failure is remembered and returned
// as false.
bool write_outputs(const Options& options, const std::vector<ScenarioVerdict>& verdicts) {
  bool written = true;
  if (!options.output_dir.empty()) {
    for (const ScenarioVerdict& verdict : verdicts) {
      std::string error;
      if (!write_scenario_folder(options.output_dir, verdict, error)) {
        std::cerr << kProgram << error << "\n";
        written = false;
      }
    }
  }
  if (!options.junit_file.empty() && !write_junit(options.junit_file, verdicts)) {
    std::cerr << kProgram << "cannot write " << options.junit_file << "\n";
    written = false;
  }
  if (options.github) {
    print_github_errors(std::cerr, verdicts);
    const char* summary = std::getenv("GITHUB_STEP_SUMMARY");
    if (summary != nullptr && *summary != '\0') {
      // Appends, to keep what the step has already put in its summary.
      std::ofstream out(summary, std::ios::binary | std::ios::app);
      out << "### pellory_vantix_conform\n\n" << markdown_table(verdicts) << "\n";
      // The flush brings out a failed open or write while it can still be reported; the destructor
      // would swallow it.
      written = written && static_cast<bool>(out.flush());
    }
  }
  return written;
}

// The order of the tests is the precedence: a harness error in one scenario outranks failures in
// others, since the run as a whole then says too little about the client. A run in which every
// scenario was skipped fails, so that a client which takes part in nothing cannot pass.
int exit_status(const std::vector<ScenarioVerdict>& verdicts) {
  bool harness = false;
  bool failed = false;
  bool judged = false;
  for (const ScenarioVerdict& verdict : verdicts) {
    harness = harness || !verdict.run.harness_error.empty();
    failed = failed || fails_run(verdict);
    judged = judged || verdict.verdict != Verdict::skipped;
  }
  if (harness) return kExitUsage;
  if (failed) return kExitFailed;
  if (!judged) {
    std::cerr << kProgram << "nothing was judged: the client took part in no scenario\n";
    return kExitFailed;
  }
  return kExitPassed;
}

}  // namespace

int run_conformance(const Options& options, const char* argv0) {
  std::string error;
  const auto scenarios = chosen_scenarios(options, error);
  if (!scenarios) return usage(error);
  if (scenarios->empty()) return usage("no scenario chosen");
  // Without a baseline file an empty one is used, so run_all has one to apply either way.
  std::optional<Baseline> baseline = Baseline{};
  if (!options.expected_failures.empty()) {
    baseline = read_baseline(options.expected_failures, error);
    if (!baseline) return usage(error);
  }
  RunSettings settings;
  settings.companion = companion_path(options, argv0);
  std::error_code missing;
  // With the error code, a path that cannot be examined counts as missing instead of throwing.
  if (!std::filesystem::is_regular_file(settings.companion, missing)) {
    return usage("the companion " + settings.companion +
                 " is not there (install pellory_vantix_faults beside this program, or give --companion)");
  }
  settings.client = options.client;
  settings.timeout = options.timeout;
  // Made after the checks above, so a refused run leaves no directory behind.
  const auto scratch = platform::make_private_directory("pellory_vantix_conform-", error);
  if (!scratch) return usage(error);
  settings.scratch = *scratch;

  const std::vector<ScenarioVerdict> verdicts = run_all(*scenarios, settings, options, *baseline);
  print_table(std::cout, verdicts);
  std::cout.flush();
  // Must come before the scratch directory is removed: the verdicts hold paths to journals and
  // launchers inside it.
  const bool written = write_outputs(options, verdicts);
  if (options.keep) {
    std::cerr << kProgram << "kept " << settings.scratch << "\n";
  } else {
    platform::remove_tree(settings.scratch);
  }
  const int status = exit_status(verdicts);
  // Results that could not be written override the verdict, even a passing one.
  return written ? status : kExitUsage;
}

int list_catalogue(const Options& options) {
  const auto& all = catalogue();
  if (options.list_json) {
    std::cout << "[";
    for (std::size_t i = 0; i < all.size(); ++i) {
      const Scenario& s = all[i];
      std::string faults;
      for (const std::string& fault : s.faults) {
        if (!faults.empty()) faults += ',';
        faults += checks::json_string(fault);
      }
      // The separator goes before each element, so no comma trails the last. A scenario's suites
      // are its section and, if it is a core one, "core" as well.
      std::cout << (i == 0 ? "\n  " : ",\n  ") << R"({"name":)" << checks::json_string(s.name)
                << R"(,"suites":[")" << section_name(s.section) << (s.core ? R"(","core"])" : R"("])")
                << R"(,"era":)" << checks::json_string(s.era) << R"(,"faults":[)" << faults << "]"
                << R"(,"expect":")" << expect_name(s.expect) << R"(","provokes":)" << checks::json_string(s.provokes)
                << "}";
    }
    std::cout << "\n]\n";
    return kExitPassed;
  }
  for (const Scenario& s : all) {
    std::string name = s.name;
    // Pads to 32 columns without cutting: a longer name keeps its full length and shifts its row.
    name.resize(std::max<std::size_t>(name.size(), 32), ' ');
    std::string suites = std::string(section_name(s.section)) + (s.core ? ",core" : "");
    suites.resize(std::max<std::size_t>(suites.size(), 12), ' ');
    std::string expect(expect_name(s.expect));
    expect.resize(7, ' ');
    std::cout << name << " " << suites << " " << expect << " --era " << s.era;
    for (const std::string& fault : s.faults) std::cout << " '" << fault << "'";
    std::cout << "\n    " << s.provokes << "\n";
  }
  return kExitPassed;
}

}  // namespace vantix::conform
