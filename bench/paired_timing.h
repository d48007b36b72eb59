// What the benchmarks that time two ways alternately in pairs share: the thread's
// processor time and quantiles of the pairs' figures.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

// Processor time of this thread, so that time the core gives to other programs between
// two readings does not count.
inline double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The value below which the share `fraction` of the sorted `values` lies, interpolated.
inline double SortedQuantile(const std::vector<double>& values, double fraction) {
  double place = fraction * static_cast<double>(values.size() - 1);
  auto below = static_cast<std::size_t>(place);
  std::size_t above = std::min(below + 1, values.size() - 1);
  double weight = place - static_cast<double>(below);
  return values[below] * (1 - weight) + values[above] * weight;
}
