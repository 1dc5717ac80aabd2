// Interning throughput of the expression pool: hits, misses and bulk building.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/kernel/pool.hpp"

namespace quorvane {
namespace {

// A hit through the Add constructor on a small, cache-resident pool: sorting,
// child checks, hashing, the mutex and one structural comparison.
void BM_InternHit(benchmark::State& state) {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId y = pool.symbol("y", Domain::Real);
  pool.add({x, y});
  for (auto _ : state) benchmark::DoNotOptimize(pool.add({x, y}));
}
BENCHMARK(BM_InternHit);

// Hits spread over a pool of 10^6 nodes, in random order: the index and the
// stored nodes no longer fit in cache, as in a long-running session.
void BM_InternHitLargePool(benchmark::State& state) {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  std::vector<ExprId> integers;
  for (int i = 0; i < 500000; ++i) {
    integers.push_back(pool.integer_i64(i));
    pool.add({x, integers.back()});
  }
  // The operands are drawn up front so the loop touches only the pool.
  std::mt19937 rng(1);
  std::vector<ExprId> order(1 << 16);
  for (auto& o : order) o = integers[rng() % integers.size()];
  size_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pool.add({x, order[k++ & (order.size() - 1)]}));
  if (pool.len() != 1000001) state.SkipWithError("a hit appended a node");
}
BENCHMARK(BM_InternHitLargePool);

// A miss: a new Integer each time, so the pool, its index and its store grow
// through every size (amortised index growth and segment allocation included).
void BM_InternMiss(benchmark::State& state) {
  ExprPool pool;
  int64_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pool.integer_i64(i++));
}
BENCHMARK(BM_InternMiss);

// The lock-free read every algorithm does per node visited.
void BM_ReadNode(benchmark::State& state) {
  ExprPool pool;
  for (int i = 0; i < 1000; ++i) pool.integer_i64(i);
  ExprId id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pool.kind(id));
    id = (id + 1) % 1000;
  }
}
BENCHMARK(BM_ReadNode);

// The same read at random ids of a 10^6-node pool: one memory access that
// misses the cache, the floor under any hit in a large pool.
void BM_ReadNodeLargePool(benchmark::State& state) {
  ExprPool pool;
  for (int i = 0; i < 1000000; ++i) pool.integer_i64(i);
  std::mt19937 rng(1);
  std::vector<ExprId> order(1 << 16);
  for (auto& o : order) o = rng() % 1000000;
  size_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pool.kind(order[k++ & (order.size() - 1)]));
}
BENCHMARK(BM_ReadNodeLargePool);

// The kernel side of bench/python/build_exprs.py pair_add: 10^5 new sums
// x_i + y_i in a fresh pool of 2*10^5 symbols. Reported per sum.
void BM_PairSumsFreshPool(benchmark::State& state) {
  constexpr int kPairs = 100000;
  for (auto _ : state) {
    state.PauseTiming();
    auto pool = std::make_unique<ExprPool>();
    std::vector<ExprId> xs, ys;
    for (int i = 0; i < kPairs; ++i) xs.push_back(pool->symbol("x" + std::to_string(i), Domain::Real));
    for (int i = 0; i < kPairs; ++i) ys.push_back(pool->symbol("y" + std::to_string(i), Domain::Real));
    state.ResumeTiming();
    for (int i = 0; i < kPairs; ++i) benchmark::DoNotOptimize(pool->add_pair(xs[i], ys[i]));
    state.PauseTiming();
    if (pool->len() != 3 * kPairs) state.SkipWithError("a sum was not new");
    pool.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
}
BENCHMARK(BM_PairSumsFreshPool)->Unit(benchmark::kMillisecond);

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
