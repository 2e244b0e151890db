// The rules that need every launch of a scenario (the 2026-07-28 revision,
// basic/transports/stdio and basic/versioning): a client of both eras
// probes with server/discover first; its fallback to initialize is not keyed
// to one error code; on -32022 it retries with a listed version instead of
// falling back; it starts a modern server again that exited unexpectedly.
#pragma once

#include <vector>

#include "json/value.h"
#include "launch_traffic.h"

namespace vantix::conform {

// The check objects of the rules `rules` (LaunchRule bits) names, decided
// from `launches` (in the order they started). A rule whose case never arose
// is SKIPPED with the reason.
std::vector<json::Value> decide_launch_rules(unsigned rules, const std::vector<LaunchTraffic>& launches);

}  // namespace vantix::conform
