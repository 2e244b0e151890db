// A scenario judged: its checks (declared ones first, each id once with its
// worst status), whether it passed, and what the baseline says of it.
#pragma once

#include <string>
#include <vector>

#include "baseline.h"
#include "check_object.h"
#include "json/value.h"
#include "scenario_run.h"

namespace vantix::conform {

enum class Verdict { success, warning, failure, skipped, error };

struct ScenarioVerdict {
  ScenarioRun run;
  std::vector<json::Value> checks;
  Verdict verdict = Verdict::success;
  std::string error;                // why it is an error (crash, timeout, harness)
  std::vector<std::string> failing;  // ids that fail the scenario
  bool expected = false;            // the baseline lists every failing check
  std::vector<std::string> unexpected;  // failing ids the baseline does not list
  std::vector<std::string> stale;   // baseline entries for it that no longer fail
};

// The check ids a scenario declares, in the order they are reported.
std::vector<std::string> declared_checks(const Scenario& scenario);

// Judges a run; warnings fail unless `allow_warnings`.
ScenarioVerdict judge(ScenarioRun run, bool allow_warnings);

// Applies the entries of `baseline` that name the scenario.
void apply_baseline(ScenarioVerdict& verdict, const Baseline& baseline);

// Whether the scenario fails the run: an unexpected failure or a stale entry.
bool fails_run(const ScenarioVerdict& verdict);

std::string_view verdict_name(Verdict verdict) noexcept;

// The readers of a check's members, shared with the report program.
using report::evidence;
using report::text_of;

}  // namespace vantix::conform
