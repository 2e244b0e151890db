// The run's results in each form: the table on standard output, a folder
// per scenario (-o), JUnit XML (--junit), GitHub Actions annotations and
// step summary (--github).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "verdict.h"

namespace vantix::conform {

// The table: a row per scenario (its status, what the scenario expects of
// the client and how the client ended, its server launches), under a failed
// one each failing check with its evidence and the tail of the client's
// standard error; then the totals.
void print_table(std::ostream& out, const std::vector<ScenarioVerdict>& verdicts);

// A row's status: the verdict, or what the baseline made of it (EXPECTED,
// STALE). The progress lines say the same.
std::string status_word(const ScenarioVerdict& verdict);

// How the client ended, in words: "exit 0 (ok)", "exit 1 (error)", ...
std::string client_end_text(const platform::ClientEnd& client);

// The scenarios counted once each: failed (fails the run), skipped (the
// client does not take part), expected (the baseline lists what fails) or
// passed, of which some with warnings that --allow-warnings let pass.
struct RunTotals {
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t skipped = 0;
  std::size_t expected = 0;
  std::size_t warnings_allowed = 0;
};
RunTotals tally(const std::vector<ScenarioVerdict>& verdicts);

// "N passed, M failed[, K skipped]" on a line of its own, as CI logs
// read it; then the expected failures and allowed warnings, when any.
void print_totals(std::ostream& out, const RunTotals& totals);

// The scenario's folder under `directory`: checks.json, client-stdout.txt,
// client-stderr.txt, its launches' journals and the server launcher.
bool write_scenario_folder(const std::string& directory, const ScenarioVerdict& verdict,
                           std::string& error);

bool write_junit(const std::string& path, const std::vector<ScenarioVerdict>& verdicts);

// Text as XML character data: markup escaped, characters XML cannot hold
// (control bytes, bytes that are not UTF-8) replaced by U+FFFD.
std::string xml_text(std::string_view text);

// One ::error line per scenario that fails the run.
void print_github_errors(std::ostream& out, const std::vector<ScenarioVerdict>& verdicts);
// The table as Markdown, then the counts, for $GITHUB_STEP_SUMMARY.
std::string markdown_table(const std::vector<ScenarioVerdict>& verdicts);

}  // namespace vantix::conform
