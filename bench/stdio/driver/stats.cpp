/*
 * Computes percentiles by sorting a copy of the values.
 */
#include "stats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantix::bench {

double percentile(std::vector<double> values, double q) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(values.begin(), values.end());
  // For 10, 20, 30, 40 and q = 90 the rank is 2.7, giving 30 + 10 × 0.7 = 37.
  double rank = (values.size() - 1) * q / 100;
  size_t below = static_cast<size_t>(std::floor(rank));
  size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (values[above] - values[below]) * (rank - below);
}

}  // namespace vantix::bench
