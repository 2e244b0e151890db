// The run's results in each form: the table on standard output, a folder
// per scenario (-o), JUnit XML (--junit), GitHub Actions annotations and
// step summary (--github).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "verdict.h"

namespace vantix::conform {

// The table: a row per scenario, then each failing check with its evidence.
void print_table(std::ostream& out, const std::vector<ScenarioVerdict>& verdicts);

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
// The table as Markdown, for $GITHUB_STEP_SUMMARY.
std::string markdown_table(const std::vector<ScenarioVerdict>& verdicts);

}  // namespace vantix::conform
