// Timing helpers of the benchmarks that run a peer in the same process and
// report the ratio of medians.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace quorvane::bench {

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

}  // namespace quorvane::bench
