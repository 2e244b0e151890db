/*
 * Holds the rules the runner decides itself and builds the check objects that report them.
 * runner_check looks an id up both in this table and among the journal's rules, so the two kinds
 * of check come out in the same form. undecided_check goes through runner_check as well, with a
 * fixed status and detail.
 */
#include "runner_checks.h"

#include <array>

#include "check_object.h"
#include "checks/client_checks.h"

namespace vantix::conform {
namespace {

// The order here is what runner_rules hands out. The ids are the constants of the header, and an
// id must appear once, since runner_rule stops at the first match.
constexpr auto kRules = std::to_array<RunnerRule>({
    {kCheckClientOutcome,
     "The client exits 0 when connect, tools/list and the echo call worked, and non-zero when "
     "an error reached it, as the scenario expects (ok, error or either); 77 says it does not "
     "take part.",
     "", ""},
    {kCheckClientBounded,
     "The client ends within the scenario's time bound (--timeout), and leaves nothing running in "
     "its process group when it exits.",
     "", ""},
    {kCheckServerReaped,
     "No server process the client started outlives the client: it closes the server's input, "
     "waits for it to exit, and ends it by force when it does not.",
     "stdio-shutdown",
     "https://modelcontextprotocol.io/specification/2026-07-28/basic/transports/stdio#shutdown"},
    {kCheckDiscoverFirst,
     "A client that shows both eras over its launches (initialize and requests of the newer "
     "era) probes with server/discover before any other request, in its first launch.",
     "stdio-backward-compatibility",
     "https://modelcontextprotocol.io/specification/2026-07-28/basic/transports/"
     "stdio#backward-compatibility"},
    {kCheckFallbackAnyError,
     "When server/discover fails without a modern error (another error, no answer, the server "
     "gone), the client falls back to initialize: the fallback is not keyed to one error code.",
     "stdio-backward-compatibility",
     "https://modelcontextprotocol.io/specification/2026-07-28/basic/transports/"
     "stdio#backward-compatibility"},
    {kCheckRetryAdvertised,
     "On -32022 (unsupported protocol version) the client retries with a version the error "
     "lists, or surfaces the error; it does not fall back to initialize.",
     "versioning-protocol-version-negotiation",
     "https://modelcontextprotocol.io/specification/2026-07-28/basic/"
     "versioning#protocol-version-negotiation"},
    {kCheckRestartsAfterExit, "When a server of the newer era exits unexpectedly, the client starts it again.",
     "stdio-unexpected-termination",
     "https://modelcontextprotocol.io/specification/2026-07-28/basic/transports/"
     "stdio#unexpected-termination"},
});

}  // namespace

std::span<const RunnerRule> runner_rules() noexcept { return kRules; }

// The pointer leads into the constant table, so it stays valid for the whole program and is not
// the caller's to free.
const RunnerRule* runner_rule(std::string_view id) noexcept {
  for (const RunnerRule& rule : kRules) {
    if (rule.id == id) return &rule;
  }
  return nullptr;
}

json::Value runner_check(std::string_view id, std::string_view status, const std::string& message,
                         const checks::Details& details) {
  const RunnerRule* rule = runner_rule(id);
  std::string_view description = rule != nullptr ? rule->description : std::string_view();
  // A journal rule with the same id replaces the runner's description, so a check reads the same
  // whoever reports it. An id found in neither place gets an empty description.
  for (const checks::Rule& journal_rule : checks::rules()) {
    if (journal_rule.id == id) description = journal_rule.description;
  }
  std::vector<report::CheckReference> references;
  // References come from the runner's own table alone; a rule with no URL, or an id known only to
  // the journal, gives an empty list.
  if (rule != nullptr && !rule->url.empty()) {
    references.push_back({rule->reference_id, std::string(rule->url)});
  }
  // The message is cut to an excerpt with a limit of 2000, which keeps long evidence from swelling
  // the results.
  return report::check_object(id, description, status, references, details,
                              checks::excerpt(message, 2000));
}

// A declared check must not vanish because nothing decided it, so it counts as failed. The detail
// "decided": false tells it from a rule that was decided and broken; a why of "no launch" gives
// the message "not decided: no launch".
json::Value undecided_check(std::string_view id, const std::string& why) {
  return runner_check(id, "FAILURE", "not decided: " + why,
                      checks::Details().add_bool("decided", false));
}

}  // namespace vantix::conform
