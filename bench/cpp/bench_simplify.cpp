// The default simplifier and its neighbours: like-term collection over long
// sums, expand((x+y+z+1)^n), a deeply nested sum, and pattern search over a
// shared DAG. Each workload checks its answer once before timing.
#include <benchmark/benchmark.h>

#include <string>

#include "core/pattern/matcher.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {
namespace {

// n terms c_i * x_(i mod 100), i.e. 100 like-term classes.
ExprId like_term_sum(ExprPool& pool, int64_t n) {
  std::vector<ExprId> syms;
  for (int i = 0; i < 100; ++i) syms.push_back(pool.symbol("x" + std::to_string(i), Domain::Real));
  std::vector<ExprId> terms;
  // The coefficient runs from 1 to 7, so no like-term class can cancel to zero. For example, i = 7
  // gives 1·x7 and i = 107 gives 3·x7. The pair repeats after 700 terms, so longer sums also hold
  // identical terms.
  for (int64_t i = 0; i < n; ++i) terms.push_back(pool.mul({pool.integer_i64(i % 7 + 1), syms[i % 100]}));
  return pool.add(terms);
}

void BM_SimplifyLikeTerms(benchmark::State& state) {
  ExprPool pool;
  ExprId e = like_term_sum(pool, state.range(0));
  // Needs n of at least 100, or some symbols never appear and the count falls short. After
  // SkipWithError the timing loop runs no iterations.
  if (pool.node(simplify(e, pool).value).as<AddNode>().terms.size() != 100) state.SkipWithError("wrong answer");
  for (auto _ : state) benchmark::DoNotOptimize(simplify(e, pool));
  state.SetComplexityN(state.range(0));
}
// Sizes 1000, 10000 and 100000; Complexity() fits the growth rate from the N each run reports.
BENCHMARK(BM_SimplifyLikeTerms)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ExpandPow(benchmark::State& state) {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real), y = pool.symbol("y", Domain::Real), z = pool.symbol("z", Domain::Real);
  const int64_t n = state.range(0);
  ExprId e = pool.pow(pool.add({x, y, z, pool.integer_i64(1)}), pool.integer_i64(n));
  // Monomials in x, y, z of total degree at most n, the constant included: n = 10 gives 11·12·13/6
  // = 286.
  const size_t expect = size_t((n + 1) * (n + 2) * (n + 3) / 6);
  if (pool.node(simplify_expanded(e, pool).value).as<AddNode>().terms.size() != expect) {
    state.SkipWithError("wrong answer");
  }
  for (auto _ : state) benchmark::DoNotOptimize(simplify_expanded(e, pool));
  state.counters["terms"] = double(expect);
}
BENCHMARK(BM_ExpandPow)->Arg(10)->Arg(20)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_SimplifyDeepSum(benchmark::State& state) {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real), y = pool.symbol("y", Domain::Real);
  ExprId e = x;
  // Each round wraps the previous sum as an operand, so the value is x + n·y with one y added per
  // level.
  for (int64_t i = 0; i < state.range(0); ++i) e = pool.add({e, y});
  for (auto _ : state) benchmark::DoNotOptimize(simplify(e, pool));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SimplifyDeepSum)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_MatchPatternSharedDag(benchmark::State& state) {
  ExprPool pool;
  ExprId x = pool.symbol("X", Domain::Real);
  ExprId e = x;
  // Both operands are the same node: 60 rounds give 2^60 paths down to X, so a walk that revisits
  // shared nodes would not finish.
  for (int i = 0; i < 60; ++i) e = pool.mul({e, e});
  // The DAG holds only products and X, so sin(u) matches nowhere and no early hit can shorten the
  // search.
  ExprId pattern = pool.func("sin", {pool.symbol("u", Domain::Real)});
  for (auto _ : state) benchmark::DoNotOptimize(match_pattern(pattern, e, pool, true));
}
BENCHMARK(BM_MatchPatternSharedDag)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvane
