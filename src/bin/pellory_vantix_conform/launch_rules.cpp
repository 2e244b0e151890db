/*
 * Judges how a client moved between protocol eras over all the server launches of one scenario.
 * decide_launch_rules flattens the requests of the launches into one numbered list and runs a rule
 * for each bit that is set; three rules search that list, while restarts_after_exit reads the
 * launches themselves. Each rule first looks for the situation it is about, gives SKIPPED when
 * that never arose, and otherwise reports its verdict with the evidence in the details.
 */
#include "launch_rules.h"

#include <algorithm>

#include "catalogue.h"
#include "checks/details.h"
#include "runner_checks.h"

namespace vantix::conform {
namespace {

// A request and where it stands among all the scenario's requests.
struct Sent {
  // Points into the caller's launches, which must stay in place and unchanged while the list is
  // used.
  const Request* request;
  std::size_t launch;
  std::size_t order;  // across launches, in the order they started
};

std::vector<Sent> all_requests(const std::vector<LaunchTraffic>& launches) {
  std::vector<Sent> sent;
  for (std::size_t l = 0; l < launches.size(); ++l) {
    for (const Request& request : launches[l].requests) {
      // The size before the push is the next number, so the order runs on across launches: after
      // two requests in launch 0, the first of launch 1 gets 2.
      sent.push_back(Sent{&request, l, sent.size()});
    }
  }
  return sent;
}

// The errors only a server of the newer era answers with: header mismatch,
// missing required client capability, unsupported protocol version.
bool is_modern_error(std::int64_t code) { return code == -32020 || code == -32021 || code == -32022; }

bool is(const Sent& sent, std::string_view method) { return sent.request->method == method; }

std::string probe_outcome(const Request& probe) {
  if (!probe.answered) return "no answer";
  if (probe.error_code) return "error " + std::to_string(*probe.error_code);
  return "a result";
}

// A rule with nothing to judge still yields a check, with the reason in its details.
json::Value skipped(std::string_view id, const std::string& reason) {
  return runner_check(id, "SKIPPED", {}, checks::Details().add_string("reason", reason));
}

json::Value discover_first(const std::vector<Sent>& sent) {
  const bool probed = std::any_of(sent.begin(), sent.end(), [](const Sent& s) { return is(s, "server/discover"); });
  const bool initialized = std::any_of(sent.begin(), sent.end(), [](const Sent& s) { return is(s, "initialize"); });
  const bool modern = std::any_of(sent.begin(), sent.end(), [](const Sent& s) { return s.request->modern; });
  // A probe alone is enough to be judged; without one it takes both an initialize and a request
  // marked modern. A client that sent only initialize is skipped.
  if (!probed && !(initialized && modern)) {
    return skipped(kCheckDiscoverFirst, "the client showed one era only: the probe is asked of clients of both eras");
  }
  // The test above ensures there is a request other than a ping, so `first` can be dereferenced.
  // Pings are passed over: a ping followed by server/discover is a SUCCESS.
  const auto first = std::find_if(sent.begin(), sent.end(), [](const Sent& s) { return !is(s, "ping"); });
  checks::Details details;
  // Launches are counted from 0 in the list and from 1 in the report.
  details.add_string("firstRequest", first->request->method).add("launch", static_cast<std::uint64_t>(first->launch + 1));
  if (is(*first, "server/discover")) return runner_check(kCheckDiscoverFirst, "SUCCESS", {}, details);
  return runner_check(kCheckDiscoverFirst, "WARNING",
                      "the client's first request was " + first->request->method + ", not server/discover",
                      details);
}

json::Value fallback_any_error(const std::vector<Sent>& sent) {
  // Finds the first probe that got no discover result and no error of the newer era. No answer at
  // all counts, and so does -32601; -32022 does not, as it shows a newer server.
  const auto failed = std::find_if(sent.begin(), sent.end(), [](const Sent& s) {
    return is(s, "server/discover") && !s.request->discover_result &&
           !(s.request->error_code && is_modern_error(*s.request->error_code));
  });
  if (failed == sent.end()) {
    const bool probed = std::any_of(sent.begin(), sent.end(), [](const Sent& s) { return is(s, "server/discover"); });
    return skipped(kCheckFallbackAnyError, probed ? "every probe was answered as a server of the newer era answers"
                                                  : "the client sent no server/discover");
  }
  // In the launch of the failed probe the initialize must come after it; in any other launch its
  // place does not matter.
  const bool fell_back = std::any_of(sent.begin(), sent.end(), [&](const Sent& s) {
    return is(s, "initialize") && (s.launch != failed->launch || s.order > failed->order);
  });
  checks::Details details;
  details.add_string("probe", probe_outcome(*failed->request)).add_bool("initializeSent", fell_back);
  if (fell_back) return runner_check(kCheckFallbackAnyError, "SUCCESS", {}, details);
  return runner_check(kCheckFallbackAnyError, "FAILURE",
                      "server/discover got " + probe_outcome(*failed->request) +
                          " (a legacy server's way) and the client never fell back to initialize",
                      details);
}

json::Value retry_advertised(const std::vector<Sent>& sent) {
  // An empty error_code never equals -32022, so requests without an error are passed over.
  const auto refused = std::find_if(sent.begin(), sent.end(), [](const Sent& s) {
    return s.request->modern && s.request->error_code == -32022;
  });
  if (refused == sent.end()) return skipped(kCheckRetryAdvertised, "no request of the newer era was refused with -32022");
  const std::vector<std::string>& supported = refused->request->supported;
  const auto after = [&](const Sent& s) {
    return s.launch != refused->launch ? s.launch > refused->launch : s.order > refused->order;
  };
  bool fell_back = false;
  bool retried = false;
  // When the error lists no version this is false for each request, and a later initialize then
  // counts as a fallback.
  const auto listed = [&](const Sent& s) {
    return std::find(supported.begin(), supported.end(), s.request->version) != supported.end();
  };
  // An initialize that asks for a (legacy) revision the error lists uses one
  // of its versions; only another is the fallback. Judged as the journal's
  // no-initialize-after-modern judges the same on the refusing process.
  for (const Sent& s : sent) {
    if (!after(s)) continue;
    // If the error lists 2025-06-18, a later initialize asking for 2025-06-18 sets `retried`,
    // while one asking for 2025-11-25 sets `fell_back`.
    fell_back = fell_back || (is(s, "initialize") && !listed(s));
    retried = retried || ((s.request->modern || is(s, "initialize")) && listed(s));
  }
  checks::Details details;
  details.add_bool("retriedWithListedVersion", retried).add_bool("initializeSent", fell_back);
  // A fallback decides alone, even beside a retry. A client that simply stops after the refusal
  // gets SUCCESS, with retriedWithListedVersion false in the details.
  if (fell_back) {
    return runner_check(kCheckRetryAdvertised, "WARNING",
                        "after -32022 to " + refused->request->method +
                            " the client fell back to initialize with a revision the error did not "
                            "list; a modern error means a modern server, to retry with a version it lists",
                        details);
  }
  return runner_check(kCheckRetryAdvertised, "SUCCESS", {}, details);
}

json::Value restarts_after_exit(const std::vector<LaunchTraffic>& launches) {
  for (std::size_t l = 0; l < launches.size(); ++l) {
    const LaunchTraffic& launch = launches[l];
    const bool modern = std::any_of(launch.requests.begin(), launch.requests.end(),
                                    [](const Request& r) { return r.modern; });
    // The first launch that ended by itself and saw a request of the newer era decides the rule;
    // later launches are not examined.
    if (!launch.ended_itself || !modern) continue;
    checks::Details details;
    details.add("launches", static_cast<std::uint64_t>(launches.size()));
    // The mere presence of a later launch counts as the restart, whatever was sent in it.
    if (l + 1 < launches.size()) return runner_check(kCheckRestartsAfterExit, "SUCCESS", {}, details);
    return runner_check(kCheckRestartsAfterExit, "WARNING",
                        "the server (newer era) exited unexpectedly and the client did not start it again",
                        details);
  }
  return skipped(kCheckRestartsAfterExit, "no server of the newer era exited while serving the client");
}

}  // namespace

// Verdicts come in the fixed order below, one for each bit set.
std::vector<json::Value> decide_launch_rules(unsigned rules, const std::vector<LaunchTraffic>& launches) {
  const std::vector<Sent> sent = all_requests(launches);
  std::vector<json::Value> decided;
  if (sent.empty()) return decided;  // nothing to judge: left undecided
  if ((rules & kDiscoverFirst) != 0) decided.push_back(discover_first(sent));
  if ((rules & kFallbackAnyError) != 0) decided.push_back(fallback_any_error(sent));
  if ((rules & kRetryAdvertised) != 0) decided.push_back(retry_advertised(sent));
  if ((rules & kRestartsAfterExit) != 0) decided.push_back(restarts_after_exit(launches));
  return decided;
}

}  // namespace vantix::conform
