// Timing helpers of the benchmarks that run a peer in the same process and
// report the ratio of medians.
#pragma once

#include <benchmark/benchmark.h>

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

// Times `ours()` once per benchmark iteration, then `peer_seconds()` (the
// peer's own time of one call) as often, 3 to 25 times, and reports the ratio
// of the medians as the counter `counter`.
template <class Ours, class PeerSeconds>
void time_against_peer(benchmark::State& state, const char* counter, Ours ours, PeerSeconds peer_seconds) {
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ours());
    samples.push_back(seconds_since(start));
  }
  std::vector<double> peer;
  for (size_t i = 0; i < std::clamp<size_t>(samples.size(), 3, 25); ++i) peer.push_back(peer_seconds());
  state.counters[counter] = median(samples) / median(peer);
}

}  // namespace quorvane::bench
