// Prints docs/checks.md, the reader's page of the client checks, from the
// rule catalogue the checks run on: each rule's id, what it asks, the status
// a broken rule gets, what puts it to the test, the eras it is checked in
// and the revision text it cites; then the checks pellory_vantix_conform
// decides itself, from the runner's list of them.
//
//   checks_doc                  print the page
//   checks_doc --check PATH     status 1 when PATH differs from it
//   checks_doc --write PATH     write it to PATH
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "checks/client_checks.h"
#include "checks/rule_unit.h"
#include "checks/rules/catalogue.h"
#include "runner_checks.h"

namespace {

using vantix::checks::kRuleCount;
using vantix::checks::RuleDefinition;
using vantix::checks::RuleId;

// Turns the rule's bit mask into words by joining the name of each set bit with " and ". A mask
// holding the legacy and dual bits reads "`--era legacy` and `--era dual` only".
std::string eras_text(const RuleDefinition& definition) {
  const std::uint8_t eras = definition.rule.eras;
  // The full mask returns before any name is joined, so "only" and the note on modern clients go
  // just to rules with a narrower mask.
  if (eras == vantix::checks::kEveryEra) return "every era";
  std::string text;
  for (const auto& [bit, name] : {std::pair{vantix::checks::kLegacyEra, "`--era legacy`"},
                                  std::pair{vantix::checks::kModernEra, "`--era modern`"},
                                  std::pair{vantix::checks::kDualEra, "`--era dual`"}}) {
    // The text is still empty at the first bit found, so the separator goes between names and
    // never in front of them.
    if ((eras & bit) != 0) text += (text.empty() ? "" : " and ") + std::string(name);
  }
  text += " only";
  if (definition.modern_clients_only) {
    text += "; SKIPPED for a client that speaks only the legacy revision";
  }
  return text;
}

// Takes the id and not the definition, because the URLs are looked up by id. The second link is
// optional: an empty `also.id` means the rule cites one place.
std::string citation(RuleId id) {
  const vantix::checks::Rule& rule = vantix::checks::rule(id);
  std::string text =
      "[" + std::string(rule.reference_id) + "](" + vantix::checks::rule_url(id) + ")";
  if (!rule.also.id.empty()) {
    text += ", and again [" + std::string(rule.also.id) + "](" + vantix::checks::also_url(id) + ")";
  }
  return text;
}

// The checks the runner decides from the client's exit, its process group
// and all of a scenario's launches, which no single journal can.
std::string runner_section() {
  std::ostringstream out;
  out << "\n## The runner's own checks\n\n"
         "`pellory_vantix_conform` adds these to the journals' checks of each scenario, in its\n"
         "`checks.json` and its table. A scenario fails on any FAILURE, and on a WARNING unless\n"
         "`--allow-warnings` is given; a check a scenario declares that nothing decided is a\n"
         "FAILURE (\"not decided\").\n\n"
         "| check | what it asks | cites |\n| --- | --- | --- |\n";
  for (const vantix::conform::RunnerRule& rule : vantix::conform::runner_rules()) {
    out << "| `" << rule.id << "` | " << rule.description << " | ";
    // A rule with no URL prints "none", since a Markdown link with an empty target would lead
    // nowhere.
    if (rule.url.empty()) {
      out << "none";
    } else {
      out << "[" << rule.reference_id << "](" << rule.url << ")";
    }
    out << " |\n";
  }
  return out.str();
}

// Builds the whole page in memory, so printing, comparing and writing in main work from the same
// bytes. It reads nothing but the catalogue, the counts and the runner's list; the same build
// therefore gives the same page.
std::string document() {
  const auto& catalogue = vantix::checks::rule_units::catalogue();
  std::ostringstream out;
  out << "# The client checks\n\n"
         "<!-- Printed from the rule catalogue (src/checks/rules/) by tests/checks_doc; do not "
         "edit.\n"
         "     cmake --build --preset ci --target checks-doc writes it again, and the test\n"
         "     Catalogue.DocsChecksMd fails while it differs. -->\n\n"
         "With `--journal PATH`, `pellory_vantix_faults` judges the client as the session goes:\n"
         "each rule below is decided once per session and written to the journal as a `check`\n"
         "event, a *check object* (`id`, `name`, `description`, `status`, `timestamp`,\n"
         "`specReferences`, `details` and, for a failure or a warning, `errorMessage`, the\n"
         "shape the official conformance suite gives its checks). `pellory_vantix_report`, the "
         "npm\n"
         "package's `assertClientChecks()`, the Python package's `assert_client_checks()` and\n"
         "`pellory_vantix_conform` read them back.\n\n"
         "A check's status is one of:\n\n"
         "- **SUCCESS**: the rule was put to the test and kept.\n"
         "- **FAILURE**: the rule was broken; decided as soon as it is seen.\n"
         "- **WARNING**: broken where the protocol's text allows it, or a doubt; kept until the\n"
         "  end of the session, when a later failure may replace it. The companion only\n"
         "  journals it (its exit status never depends on a check); `pellory_vantix_report`\n"
         "  fails on it only with `--strict`, `assertClientChecks()` and\n"
         "  `assert_client_checks()` only with `strict`; `pellory_vantix_conform` fails a\n"
         "  scenario on it unless `--allow-warnings` is given.\n"
         "- **SKIPPED**: the session never put the rule to the test; the details say what to add\n"
         "  (a fault, most often).\n"
         "- **INFO**: a finding that neither keeps nor breaks a rule.\n\n"
      << "There are " << kRuleCount << " rules: a session of the legacy era (the default) reports "
      << vantix::checks::rule_count(vantix::stub::Era::legacy) << ", one with `--era modern` or "
      << "`--era dual` all " << vantix::checks::rule_count(vantix::stub::Era::modern) << ".\n\n"
      << "| check | when broken | put to the test by |\n| --- | --- | --- |\n";
  // Each row links to `#` plus the rule's id, which works because the section printed for that
  // rule below has the bare id as its heading. Adding words to those headings would break the
  // links.
  for (const RuleDefinition* definition : catalogue) {
    out << "| [`" << definition->rule.id << "`](#" << definition->rule.id << ") | "
        << definition->when_broken << " | " << definition->exercised_by << " |\n";
  }
  // Runs by index because the position doubles as the RuleId handed to citation(). The catalogue
  // must stand in the order of the enumerators: with two entries swapped, each section would show
  // its own description beside the other rule's citation.
  for (std::size_t i = 0; i < kRuleCount; ++i) {
    const RuleDefinition& definition = *catalogue[i];
    out << "\n## " << definition.rule.id << "\n\n"
        << definition.rule.description << "\n\n"
        << "- When broken: " << definition.when_broken << "\n"
        << "- Put to the test by: " << definition.exercised_by << "\n"
        << "- Checked in: " << eras_text(definition) << "\n"
        << "- Cites: " << citation(static_cast<RuleId>(i)) << "\n";
  }
  out << runner_section();
  return out.str();
}

// Reads in binary, so a copy with CR LF line ends counts as different. A file that cannot be
// opened gives an empty string, which `--check` then reports as differing.
std::string file_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace

// Exit status: 0 when the page was printed, matched or was written, 1 when it differs or the write
// failed, 2 for a wrong command line.
int main(int argc, char** argv) {
  const std::string text = document();
  // The mode stays empty unless there are exactly two arguments, so argv[2] is read only when it
  // exists. `--check` without a path falls through to the usage text.
  const std::string_view mode = argc == 3 ? argv[1] : "";
  if (argc == 1) {
    std::cout << text;
    return 0;
  }
  if (mode == "--check") {
    if (file_text(argv[2]) == text) return 0;
    std::cerr << argv[2] << " differs from what the rule catalogue gives: run\n"
              << "  cmake --build --preset ci --target checks-doc\n";
    return 1;
  }
  if (mode == "--write") {
    // Binary here matches the binary read in file_text(): a page just written compares equal on
    // platforms that translate line ends too.
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << text;
    return file.good() ? 0 : 1;
  }
  std::cerr << "usage: checks_doc [--check PATH | --write PATH]\n";
  return 2;
}
