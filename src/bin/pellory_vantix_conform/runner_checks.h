// The checks the runner decides itself: the client's outcome and bound,
// the servers it left, and the rules that need all of a scenario's
// launches. Each is a check object of the form the journal's checks take.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "checks/details.h"
#include "json/value.h"

namespace vantix::conform {

struct RunnerRule {
  std::string_view id;
  std::string_view description;
  std::string_view reference_id;
  std::string_view url;
};

inline constexpr std::string_view kCheckClientOutcome = "client-outcome";
inline constexpr std::string_view kCheckClientBounded = "client-bounded";
inline constexpr std::string_view kCheckServerReaped = "server-reaped";
inline constexpr std::string_view kCheckDiscoverFirst = "dual-era-probes";
inline constexpr std::string_view kCheckFallbackAnyError = "fallback-any-error";
inline constexpr std::string_view kCheckRetryAdvertised = "retry-advertised-version";
inline constexpr std::string_view kCheckRestartsAfterExit = "restarts-after-exit";

// Every rule the runner decides itself, in the order docs/checks.md lists them.
std::span<const RunnerRule> runner_rules() noexcept;

// The rule with this id; nullptr for an id the runner does not decide.
const RunnerRule* runner_rule(std::string_view id) noexcept;

// A check object: id, name, description, status, timestamp,
// specReferences, details and, when given, errorMessage.
json::Value runner_check(std::string_view id, std::string_view status, const std::string& message,
                         const checks::Details& details);

// A declared check that nothing decided, as a FAILURE.
json::Value undecided_check(std::string_view id, const std::string& why);

}  // namespace vantix::conform
