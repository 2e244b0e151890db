// Order statistics over a run's or a round's figures.
#pragma once

#include <utility>
#include <vector>

namespace vantix::bench {

// The q-th percentile (0 to 100) with linear interpolation between ranks;
// NaN for no values.
double percentile(std::vector<double> values, double q);

inline double median(std::vector<double> values) { return percentile(std::move(values), 50); }

}  // namespace vantix::bench
