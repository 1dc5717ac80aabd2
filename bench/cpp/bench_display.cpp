// Plain-text printing: a sum nested 10^5 levels (as a Python loop builds it),
// a flat sum of 10^5 terms, and the capped print of 2^60 shared squares.
#include <benchmark/benchmark.h>

#include "core/render/display.hpp"

namespace quorvane {
namespace {

void BM_PrintDeepSum(benchmark::State& state) {
  ExprPool pool;
  ExprId acc = pool.symbol("x", Domain::Real);
  for (int i = 0; i < 100000; ++i) acc = pool.add({acc, pool.integer_i64(i)});
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = to_plain(pool, acc);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_PrintDeepSum)->Unit(benchmark::kMillisecond);

void BM_PrintWideSum(benchmark::State& state) {
  ExprPool pool;
  std::vector<ExprId> terms;
  for (int i = 0; i < 100000; ++i) {
    std::string name = "x";
    name += std::to_string(i);
    terms.push_back(pool.symbol(name, Domain::Real));
  }
  ExprId sum = pool.add(terms);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = to_plain(pool, sum);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_PrintWideSum)->Unit(benchmark::kMillisecond);

// e = e * e sixty times: the printer must reach its 64 MiB cap and stop.
void BM_PrintSharedSquaresToTheCap(benchmark::State& state) {
  ExprPool pool;
  ExprId e = pool.symbol("x", Domain::Real);
  for (int i = 0; i < 60; ++i) e = pool.mul({e, e});
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(to_plain(pool, e));
      state.SkipWithError("the cap was not reached");
    } catch (const LimitExceeded&) {
    }
  }
}
BENCHMARK(BM_PrintSharedSquaresToTheCap)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
