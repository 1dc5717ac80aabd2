// Saving and loading a pool of 10^6 nodes, beside writing and reading the same
// bytes with plain buffered stdio (both sides flush to storage on write).
// Target: each pool-file direction within 3x of its plain counterpart.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/kernel/pool_file.hpp"

namespace quorvane {
namespace {

// Four benchmarks share one lazily built pool: two time checkpoint and load_from on it, and two
// push the bytes of pool_file_bytes through stdio for comparison. Whichever benchmark runs first
// builds the pool, before its timed loop. Each one works on its own temporary file and removes it
// after its loop, and the load and read sides write theirs before timing starts.
constexpr uint32_t kNodes = 1000000;

// A mix of every common kind: symbols, integers, rationals, floats, sums,
// products, powers and calls, each node distinct.
const ExprPool& million_node_pool() {
  // Built once on first call and never deleted, so the reference stays valid for the whole
  // process.
  static ExprPool* pool = [] {
    auto* p = new ExprPool();
    std::vector<ExprId> leaves;
    for (int i = 0; i < 1000; ++i) leaves.push_back(p->symbol("x" + std::to_string(i), Domain::Real));
    int64_t k = 0;
    // The target is the pool's length, not a number of steps, so a step that only finds existing
    // nodes just takes another turn. A step can add several nodes, so the final length may pass
    // kNodes slightly; the counters therefore report len().
    while (p->len() < kNodes) {
      const ExprId a = leaves[k % leaves.size()];
      switch (k % 8) {
        // Only this case extends leaves, so later operands mix symbols with integers. At k = 3
        // there are 1001 leaves and the sum is x3 + x93.
        case 0: leaves.push_back(p->integer_i64(k * 7919)); break;
        case 1: p->rational_i32(int32_t(k), 7); break;
        case 2: p->float_(double(k) / 3.0, 53); break;
        case 3: p->add({a, leaves[(k * 31) % leaves.size()]}); break;
        case 4: p->mul({a, leaves[(k * 17) % leaves.size()], p->integer_i64(-k)}); break;
        case 5: p->pow(a, p->integer_i64(k % 13)); break;
        case 6: p->func("sin", {p->add({a, p->integer_i64(k)})}); break;
        default: p->add({a, p->integer_i64(k), p->integer_i64(k + 1)}); break;
      }
      ++k;
    }
    return p;
  }();
  return *pool;
}

std::string bench_path(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  // The process id keeps concurrent runs apart and the name keeps the benchmarks apart.
  return std::string(dir != nullptr ? dir : "/tmp") + "/quorvane_bench_" + std::to_string(::getpid()) + "_" + name;
}

void BM_PoolFileSave(benchmark::State& state) {
  const ExprPool& pool = million_node_pool();
  const std::string path = bench_path("save.pool");
  for (auto _ : state) checkpoint(pool, path);
  state.counters["nodes"] = pool.len();
  std::remove(path.c_str());
}
BENCHMARK(BM_PoolFileSave)->Unit(benchmark::kMillisecond);

void BM_PlainWriteSameBytes(benchmark::State& state) {
  // Serialised ahead of the loop, so only file work is timed here.
  const std::string bytes = pool_file_bytes(million_node_pool());
  const std::string path = bench_path("plain.bin");
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // fsync sees only what has reached the kernel, so stdio's buffer must be emptied first.
    std::fflush(f);
    ::fsync(fileno(f));
    std::fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  std::remove(path.c_str());
}
BENCHMARK(BM_PlainWriteSameBytes)->Unit(benchmark::kMillisecond);

void BM_PoolFileLoad(benchmark::State& state) {
  const ExprPool& pool = million_node_pool();
  const std::string path = bench_path("load.pool");
  checkpoint(pool, path);
  {
    // Equality is judged on the serialised bytes; the scope frees this second pool before timing.
    ExprPool check;
    if (load_from(path, check) != LoadStatus::Loaded || pool_file_bytes(check) != pool_file_bytes(pool)) {
      state.SkipWithError("the loaded pool differs from the saved one");
      return;
    }
  }
  for (auto _ : state) {
    auto loaded = std::make_unique<ExprPool>();
    load_from(path, *loaded);
    benchmark::DoNotOptimize(loaded->len());
    // Destroying a million nodes is not part of loading, so the clock stops for it.
    state.PauseTiming();
    loaded.reset();
    state.ResumeTiming();
  }
  state.counters["nodes"] = pool.len();
  std::remove(path.c_str());
}
BENCHMARK(BM_PoolFileLoad)->Unit(benchmark::kMillisecond);

void BM_PlainReadSameBytes(benchmark::State& state) {
  const std::string bytes = pool_file_bytes(million_node_pool());
  const std::string path = bench_path("plain_read.bin");
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::vector<char> buf(8192);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    size_t total = 0, n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) total += n;
    std::fclose(f);
    // Using the byte count keeps the reads from being discarded as unused work.
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  std::remove(path.c_str());
}
BENCHMARK(BM_PlainReadSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
