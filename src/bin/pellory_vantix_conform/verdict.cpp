/*
 * Turns one finished scenario run into a verdict and weighs that verdict against a baseline. judge
 * merges the runner's own checks, the checks read from the launches' journals and the rules that
 * span launches into one list with a single entry per id, then derives the failing ids and the
 * verdict from that list. apply_baseline works on what judge left: it reads the failing ids and
 * the verdict, and fills in what was expected, unexpected or stale. fails_run comes last and reads
 * those fields. If no baseline is applied, every failing id still counts as unexpected.
 */
#include "verdict.h"

#include <algorithm>
#include <map>

#include "checks/client_checks.h"
#include "checks/details.h"
#include "journal_reader.h"
#include "launch_rules.h"
#include "launch_traffic.h"
#include "runner_checks.h"

namespace vantix::conform {
namespace {

// A client exiting with this status opts out of the scenario. client_outcome then reports SKIPPED,
// and judge clears the failing ids. Both test `exited` first, so the number means nothing for a
// client that was killed.
constexpr int kNotTakingPart = 77;

// An INFO ranks above SUCCESS: what one launch noted (a probe before
// initialize) stays visible when another launch simply passed. It never
// fails a scenario.
int severity(std::string_view status) {
  // The numbers matter only by their order: merge compares them to decide which of two checks with
  // one id is kept.
  if (status == "FAILURE") return 4;
  if (status == "WARNING") return 3;
  if (status == "INFO") return 2;
  if (status == "SUCCESS") return 1;
  // Any other text ranks here too, and since merge replaces only on a strictly higher rank, such a
  // check never displaces one already held.
  return 0;  // SKIPPED
}

// Any name but modern and dual is taken as legacy, without an error, so a misspelt era in a
// scenario would silently declare the legacy checks.
stub::Era era_named(std::string_view era) {
  if (era == "modern") return stub::Era::modern;
  if (era == "dual") return stub::Era::dual;
  return stub::Era::legacy;
}

// Pairs each bit of Scenario::launch_rules with the check id it stands for. declared_checks walks
// the pairs in this order, so the order here is also the order in the report.
const std::vector<std::pair<unsigned, std::string_view>>& launch_rule_ids() {
  static const std::vector<std::pair<unsigned, std::string_view>> ids = {
      {kDiscoverFirst, kCheckDiscoverFirst},
      {kFallbackAnyError, kCheckFallbackAnyError},
      {kRetryAdvertised, kCheckRetryAdvertised},
      {kRestartsAfterExit, kCheckRestartsAfterExit},
  };
  return ids;
}

// The bound is tested first because the runner ends a timed-out client with a signal, and that
// signal must not read as a crash of the client's own. The first two phrases are worded to follow
// "the client was" in the messages built from them.
std::string outcome_of(const platform::ClientEnd& client) {
  if (client.timed_out) return "ended by the runner at the bound";
  if (!client.signal.empty()) return "killed by " + client.signal;
  return "exit " + std::to_string(client.status);
}

json::Value client_outcome(const ScenarioRun& run) {
  const platform::ClientEnd& client = run.client;
  checks::Details details;
  details.add_string("expected", expect_name(run.scenario.expect)).add_string("ended", outcome_of(client));
  if (client.exited && client.status == kNotTakingPart) {
    return runner_check(kCheckClientOutcome, "SKIPPED", {},
                        details.add_string("reason", "the client exited 77: it does not take part"));
  }
  // Without an exit there is no status to compare, so this fails even a scenario that accepts
  // either outcome.
  if (!client.exited) {
    return runner_check(kCheckClientOutcome, "FAILURE", "no outcome: the client was " + outcome_of(client), details);
  }
  const bool ok = client.status == 0;
  const Expect expect = run.scenario.expect;
  // Two booleans are compared, so an exit passes when both sides agree. Status 3 where ok is
  // expected gives true == false and fails; where an error is expected it gives false == false and
  // passes. The exact nonzero status does not matter.
  if (expect == Expect::either || (expect == Expect::ok) == ok) {
    return runner_check(kCheckClientOutcome, "SUCCESS", {}, details);
  }
  return runner_check(kCheckClientOutcome, "FAILURE",
                      std::string(ok ? "exit 0 (ok)" : "exit " + std::to_string(client.status) + " (error)") +
                          " where a sound client reaches " + std::string(expect_name(expect)),
                      details);
}

// The bound stays 30 s by default, under the 60 s request timeout some
// libraries default to (the official TypeScript SDKs): letting 60 s play
// out in every scenario whose server never answers would add minutes to
// each CI run, scenarios going 2 at a time. The verdict instead says that
// the bound ended the session, and how to choose.
json::Value client_bounded(const ScenarioRun& run) {
  checks::Details details;
  details.add("elapsedMs", run.client.elapsed_ms).add("boundMs", run.bound_ms);
  // Tested before group_left, so that a session ended at the bound is explained by the bound
  // alone.
  if (run.client.timed_out) {
    return runner_check(kCheckClientBounded, "FAILURE",
                        "the runner's bound (" + checks::milliseconds_text(run.bound_ms) +
                            " ms), not the client, ended the session: the client was still "
                            "running, and the runner ended its process group with SIGTERM, then "
                            "SIGKILL. Give each request a timeout under the bound (a library's "
                            "default may be longer: 60 s in the official TypeScript SDKs), or "
                            "raise the bound with --timeout",
                        details.add_bool("endedByBound", true));
  }
  // This can fail next to a successful client-outcome: a client may exit 0 and still leave
  // children behind.
  if (run.client.group_left) {
    return runner_check(kCheckClientBounded, "FAILURE",
                        "the client exited but left processes running in its process group; the "
                        "runner ended them",
                        details.add_bool("groupLeft", true));
  }
  return runner_check(kCheckClientBounded, "SUCCESS", {}, details);
}

// Pids 41 and 57 give "41, 57"; an empty list gives an empty string.
std::string pid_list(const std::vector<std::uint64_t>& pids) {
  std::string text;
  for (const std::uint64_t pid : pids) text += (text.empty() ? "" : ", ") + std::to_string(pid);
  return text;
}

// The number of launches in the details is the number of journals, as each launch writes one.
json::Value server_reaped(const ScenarioRun& run) {
  checks::Details details;
  details.add("launches", static_cast<std::uint64_t>(run.journals.size()));
  if (run.outlived.empty() && run.ended.empty()) {
    return runner_check(kCheckServerReaped, "SUCCESS", {}, details);
  }
  details.add_string("outlived", pid_list(run.outlived)).add_string("endedByRunner", pid_list(run.ended));
  // The message names the pids that outlived the client, and falls back on the ended ones only
  // when the first list is empty.
  return runner_check(kCheckServerReaped, "FAILURE",
                      "server process " + pid_list(run.outlived.empty() ? run.ended : run.outlived) +
                          " outlived the client; the runner ended it",
                      details);
}

// A session the runner's signal ended at the bound: what that signal
// caused (a signal while input was open, a request left uncancelled) is
// the bound's doing, reported by client-bounded, not the client's.
bool caused_by_bound(const ScenarioRun& run, const json::Value& check) {
  // Only a WARNING can be put down to the bound. A FAILURE of the same rule stays with the client,
  // as does any check of a session that did not time out.
  if (!run.client.timed_out || text_of(check, "status") != "WARNING") return false;
  const std::string id = text_of(check, "id");
  if (id != checks::rule(checks::RuleId::shutdown).id &&
      id != checks::rule(checks::RuleId::cancel_on_timeout).id) {
    return false;
  }
  // The check must have been decided at or after the bound. With the bound at 5000, a warning
  // stamped 4999 remains the client's and one stamped 5000 is the bound's. A negative time is
  // never accepted, so such a check stays as it was.
  const double decided = utc_milliseconds(text_of(check, "timestamp"));
  return decided >= 0 && decided >= run.bound_utc_ms;
}

// Keeps the id of the check it replaces, so judge still finds that id decided. SKIPPED has the
// lowest rank, so a result for the same id from another launch can still take its place.
json::Value left_to_bound(const ScenarioRun& run, std::string_view id) {
  return runner_check(id, "SKIPPED", {},
                      checks::Details().add_string(
                          "reason", "the runner's bound (" + checks::milliseconds_text(run.bound_ms) +
                                        " ms) ended the session, not the client: see client-bounded"));
}

// Every check of every launch and the runner's, each id once: the worst.
void merge(std::vector<json::Value>& into, std::map<std::string, std::size_t>& at, json::Value check) {
  // The id is copied out first, because the check itself is moved away below while the id is still
  // the key.
  const std::string id = text_of(check, "id");
  const auto found = at.find(id);
  if (found == at.end()) {
    // `at` holds positions, not pointers, since `into` may reallocate as it grows. The size before
    // the push is the position of the new check.
    at[id] = into.size();
    into.push_back(std::move(check));
  } else if (severity(text_of(check, "status")) > severity(text_of(into[found->second], "status"))) {
    // The worse check takes over the slot of the first, so the position in `at` stays right and
    // the order of first appearance is kept. SUCCESS, then INFO, then FAILURE ends as FAILURE; a
    // WARNING after that changes nothing. On equal rank the earlier check stays.
    into[found->second] = std::move(check);
  }
}

}  // namespace

// Depends on the scenario alone, so the list is the same whether or not the client ever ran. The
// runner's three checks lead, then the rules that apply in the era, then the launch rules whose
// bits are set.
std::vector<std::string> declared_checks(const Scenario& scenario) {
  std::vector<std::string> ids = {std::string(kCheckClientOutcome), std::string(kCheckClientBounded),
                                  std::string(kCheckServerReaped)};
  const stub::Era era = era_named(scenario.era);
  // The index is cast to a RuleId, which needs the ids to run from 0 to kRuleCount - 1 without a
  // gap.
  for (std::size_t i = 0; i < checks::kRuleCount; ++i) {
    const auto id = static_cast<checks::RuleId>(i);
    if (checks::rule_applies(id, era)) ids.emplace_back(checks::rule(id).id);
  }
  for (const auto& [bit, id] : launch_rule_ids()) {
    if ((scenario.launch_rules & bit) != 0) ids.emplace_back(id);
  }
  return ids;
}

// Takes the run by value because it may record a harness error in it and finally moves it into the
// verdict.
ScenarioVerdict judge(ScenarioRun run, bool allow_warnings) {
  ScenarioVerdict verdict;
  std::vector<json::Value> found;
  std::map<std::string, std::size_t> at;
  // A run that arrives with a harness error gets no checks at all, only the error text, since
  // nothing it shows can be held against the client.
  if (run.harness_error.empty()) {
    merge(found, at, client_outcome(run));
    merge(found, at, client_bounded(run));
    merge(found, at, server_reaped(run));
    std::vector<LaunchTraffic> launches;
    for (const std::string& journal : run.journals) {
      std::string error;
      // Each journal is read twice: once for the checks its sessions recorded, once for the
      // traffic that the launch rules compare across launches.
      auto sessions = report::read_sessions(journal, error);
      auto traffic = read_traffic(journal);
      if (!sessions || !traffic) {
        // A failure of read_sessions brings its own text; read_traffic hands back none, so one is
        // made from the journal's path.
        run.harness_error = sessions ? journal + ": cannot be read" : error;
        // Checks merged from earlier journals stay in the list, but the error set above decides
        // the verdict whatever they say.
        break;
      }
      for (report::Session& session : *sessions) {
        for (json::Value& check : session.checks) {
          merge(found, at, caused_by_bound(run, check) ? left_to_bound(run, text_of(check, "id")) : std::move(check));
        }
      }
      launches.insert(launches.end(), traffic->begin(), traffic->end());
    }
    // The launch rules look at several launches together, so the traffic is put in order before
    // they see it.
    order_by_start(launches);
    for (json::Value& check : decide_launch_rules(run.scenario.launch_rules, launches)) {
      merge(found, at, std::move(check));
    }
  }
  // The same test as in client_outcome. A client that opted out also gets no undecided entries for
  // the declared checks that nothing decided.
  const bool skipped = run.client.exited && run.client.status == kNotTakingPart;
  // Declared first, in their order; anything else a journal reported after.
  for (const std::string& id : declared_checks(run.scenario)) {
    const auto where = at.find(id);
    if (where != at.end()) {
      // Moving the check out leaves an empty shell in `found`; the slot is kept so that the other
      // positions stay valid, and erasing the id from `at` marks it as taken.
      verdict.checks.push_back(std::move(found[where->second]));
      at.erase(where);
    } else if (!skipped && run.harness_error.empty()) {
      verdict.checks.push_back(undecided_check(
          id, run.journals.empty() ? "the client never started the server" : "no launch decided it"));
    }
  }
  // Walks `found` and not `at`, so the remaining checks come in the order they were first met and
  // not sorted by id. A slot whose position is no longer in `at` was moved out above and is passed
  // over.
  for (std::size_t i = 0; i < found.size(); ++i) {
    const bool left = std::any_of(at.begin(), at.end(), [&](const auto& entry) { return entry.second == i; });
    if (left) verdict.checks.push_back(std::move(found[i]));
  }
  for (const json::Value& check : verdict.checks) {
    const std::string status = text_of(check, "status");
    if (status == "FAILURE" || (status == "WARNING" && !allow_warnings)) verdict.failing.push_back(text_of(check, "id"));
  }
  // The checks keep their statuses for the report, but none of them counts against a client that
  // does not take part.
  if (skipped) verdict.failing.clear();
  const bool any_warning = std::any_of(verdict.checks.begin(), verdict.checks.end(),
                                       [](const json::Value& c) { return text_of(c, "status") == "WARNING"; });
  // The order of these cases is the precedence of the verdicts. A timed-out client also has
  // FAILURE checks, yet its verdict is error, because that case is tested before failure.
  if (!run.harness_error.empty()) {
    verdict.verdict = Verdict::error;
    verdict.error = run.harness_error;
  } else if (skipped) {
    verdict.verdict = Verdict::skipped;
  } else if (run.client.timed_out || !run.client.signal.empty()) {
    verdict.verdict = Verdict::error;
    verdict.error = "the client was " + outcome_of(run.client);
  } else if (std::any_of(verdict.failing.begin(), verdict.failing.end(), [&](const std::string& id) {
               const auto check = std::find_if(verdict.checks.begin(), verdict.checks.end(),
                                               [&](const json::Value& c) { return text_of(c, "id") == id; });
               // `failing` also holds warnings when they are not allowed, so the status is looked
               // up again to tell failure from warning. The search always finds the check, as the
               // ids were taken from this same list.
               return text_of(*check, "status") == "FAILURE";
             })) {
    verdict.verdict = Verdict::failure;
  } else if (any_warning) {
    // The verdict is warning whether or not warnings are allowed; whether it fails the run depends
    // on the ids in `failing`.
    verdict.verdict = Verdict::warning;
  }
  verdict.unexpected = verdict.failing;
  // Moved last, because the cases above still read the client's end and the harness error from
  // `run`.
  verdict.run = std::move(run);
  return verdict;
}

// Has to follow judge, and is meant for one call per verdict: unexpected is rebuilt from scratch,
// while stale is only appended to.
void apply_baseline(ScenarioVerdict& verdict, const Baseline& baseline) {
  const std::string& name = verdict.run.scenario.name;
  bool whole = false;
  std::vector<std::string> listed;
  for (const BaselineEntry& entry : baseline.entries) {
    if (entry.scenario != name) continue;
    // An entry without a check covers the whole scenario. It is stale once nothing fails, but an
    // error or a skip is no proof that the scenario now passes, so neither makes it stale.
    if (entry.check.empty()) {
      whole = true;
      if (verdict.failing.empty() && verdict.verdict != Verdict::error && verdict.verdict != Verdict::skipped) {
        verdict.stale.push_back(name);
      }
    } else {
      listed.push_back(entry.check);
      // judge empties `failing` for a skipped scenario, so without the second test every entry of
      // such a scenario would look stale.
      if (std::find(verdict.failing.begin(), verdict.failing.end(), entry.check) == verdict.failing.end() &&
          verdict.verdict != Verdict::skipped) {
        verdict.stale.push_back(name + ":" + entry.check);
      }
    }
  }
  verdict.unexpected.clear();
  for (const std::string& id : verdict.failing) {
    // With A and B failing and only A listed, B is unexpected; an entry for the whole scenario
    // covers both.
    if (!whole && std::find(listed.begin(), listed.end(), id) == listed.end()) verdict.unexpected.push_back(id);
  }
  const bool listed_at_all = whole || !listed.empty();
  // Something must fail for the failure to be expected, so a passing scenario is never marked so.
  verdict.expected = listed_at_all && verdict.unexpected.empty() && !verdict.failing.empty();
  // A crash or timeout is more than its failing checks: listing those one by one does not excuse
  // it, only an entry for the whole scenario does.
  if (verdict.verdict == Verdict::error && !whole) verdict.expected = false;
}

bool fails_run(const ScenarioVerdict& verdict) {
  // A stale entry fails the run even when the scenario passes, which keeps the baseline from
  // listing what no longer fails.
  if (!verdict.stale.empty()) return true;
  // An error is judged by `expected` because a harness error may leave no failing ids, and an
  // empty `unexpected` would then let it pass.
  if (verdict.verdict == Verdict::error) return !verdict.expected;
  return !verdict.unexpected.empty();
}

std::string_view verdict_name(Verdict verdict) noexcept {
  switch (verdict) {
    case Verdict::success: return "SUCCESS";
    case Verdict::warning: return "WARNING";
    case Verdict::failure: return "FAILURE";
    case Verdict::skipped: return "SKIPPED";
    case Verdict::error: return "ERROR";
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler that warns
  // about unhandled enumerators can point here when one is added.
  return "?";
}

}  // namespace vantix::conform
