// Substitution and constant-condition folding: a deeply nested sum, a wide
// shared DAG, and a Piecewise chain. Each workload checks its answer once
// before timing; every timed call rebuilds fresh nodes (the substituted value
// changes per iteration) so the walk, not the pool's lookup, is measured.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/kernel/pool.hpp"
#include "core/kernel/subs.hpp"

namespace quorvane {
namespace {

// x + y + y + ... nested n deep: a chain with no sharing.
void BM_SubstituteDeepSum(benchmark::State& state) {
  ExprPool pool;
  const ExprId x = pool.symbol("x", Domain::Real), y = pool.symbol("y", Domain::Real);
  ExprId e = x;
  for (int64_t i = 0; i < state.range(0); ++i) e = pool.add({e, pool.mul({pool.integer_i64(i + 2), y})});
  const ExprId z = pool.symbol("z", Domain::Real);
  if (substitute(pool, substitute(pool, e, {{y, z}}), {{z, y}}) != e) state.SkipWithError("wrong answer");
  int64_t v = 1;
  for (auto _ : state) benchmark::DoNotOptimize(substitute(pool, e, {{x, pool.integer_i64(v++)}}));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SubstituteDeepSum)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

// e_{k+1} = e_k * e_k + sin(e_k): 2^k leaves as a tree, k+1 levels as a DAG.
void BM_SubstituteSharedDag(benchmark::State& state) {
  ExprPool pool;
  const ExprId x = pool.symbol("x", Domain::Real);
  ExprId e = x;
  for (int i = 0; i < 2000; ++i) e = pool.add({pool.mul({e, e}), pool.func("sin", {e})});
  if (substitute(pool, e, {{x, x}}) != e) state.SkipWithError("wrong answer");
  int64_t v = 1;
  for (auto _ : state) benchmark::DoNotOptimize(substitute(pool, e, {{x, pool.integer_i64(v++)}}));
}
BENCHMARK(BM_SubstituteSharedDag)->Unit(benchmark::kMillisecond);

// Piecewise((x, x < 1), (x + 1, x < 2), ..., default) folded after x := c.
void BM_FoldPiecewiseChain(benchmark::State& state) {
  ExprPool pool;
  const ExprId x = pool.symbol("x", Domain::Real);
  std::vector<std::pair<ExprId, ExprId>> branches;
  for (int64_t i = 1; i <= state.range(0); ++i) {
    branches.emplace_back(pool.lt(x, pool.integer_i64(i)), pool.add({x, pool.integer_i64(i)}));
  }
  const ExprId pw = pool.piecewise(branches, x);
  const ExprId at = substitute(pool, pw, {{x, pool.integer_i64(state.range(0) + 5)}});
  if (fold_constant_conditions(pool, at) != pool.integer_i64(state.range(0) + 5)) state.SkipWithError("wrong answer");
  int64_t v = 0;
  for (auto _ : state) {
    const ExprId c = substitute(pool, pw, {{x, pool.integer_i64(v++ % (state.range(0) + 3))}});
    benchmark::DoNotOptimize(fold_constant_conditions(pool, c));
  }
}
BENCHMARK(BM_FoldPiecewiseChain)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
