// Interning throughput of the expression pool: hits, misses and bulk building.
#include <benchmark/benchmark.h>

#include "kernel/pool.hpp"

namespace quorvane {
namespace {

void BM_InternHit(benchmark::State& state) {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId y = pool.symbol("y", Domain::Real);
  pool.add({x, y});
  for (auto _ : state) benchmark::DoNotOptimize(pool.add({x, y}));
}
BENCHMARK(BM_InternHit);

void BM_InternMiss(benchmark::State& state) {
  ExprPool pool;
  int64_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pool.integer_i64(i++));
}
BENCHMARK(BM_InternMiss);

// 10^6 distinct nodes: a chain of sums, as a loop in user code builds it.
void BM_BuildMillionNodes(benchmark::State& state) {
  for (auto _ : state) {
    ExprPool pool;
    ExprId x = pool.symbol("x", Domain::Real);
    ExprId acc = x;
    for (int i = 0; i < 500000; ++i) acc = pool.add({acc, pool.integer_i64(i)});
    benchmark::DoNotOptimize(acc);
    state.counters["nodes"] = pool.len();
  }
}
BENCHMARK(BM_BuildMillionNodes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
