// The run as a whole: the scenarios chosen, run (--jobs at a time) in a
// private scratch directory, judged against the baseline, and the results
// written in every form asked for. Returns the exit status.
#pragma once

#include "options.h"

namespace vantix::conform {

inline constexpr int kExitPassed = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int run_conformance(const Options& options, const char* argv0);

// `list`: the catalogue as a table, or as JSON with --json.
int list_catalogue(const Options& options);

}  // namespace vantix::conform
