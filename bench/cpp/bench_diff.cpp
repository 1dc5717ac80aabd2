// Differentiation: the walk alone against the answer the user gets (walk plus
// the default simplifier), on a nested chain and on a wide polynomial.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/diff/diff.hpp"
#include "core/diff/grad.hpp"
#include "core/diff/jacobian.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {
namespace {

// sin(sin(...sin(x))) with `depth` calls.
ExprId nested_sin(ExprPool& pool, ExprId x, int depth) {
  ExprId e = x;
  for (int i = 0; i < depth; ++i) e = pool.func(FunctionHead::Sin, {e});
  return e;
}

void BM_FourthDerivativeNestedSin(benchmark::State& state) {
  for (auto _ : state) {
    ExprPool pool;
    const ExprId x = pool.symbol("x", Domain::Real);
    ExprId e = nested_sin(pool, x, 4);
    for (int k = 0; k < 4; ++k) e = diff(e, x, pool).value;
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(BM_FourthDerivativeNestedSin);

// The last of the four derivatives, split into the walk and the simplifier.
ExprId third_derivative(ExprPool& pool, ExprId x) {
  ExprId e = nested_sin(pool, x, 4);
  for (int k = 0; k < 3; ++k) e = diff(e, x, pool).value;
  return e;
}

void BM_ThirdToFourthWalkOnly(benchmark::State& state) {
  ExprPool pool;
  const ExprId x = pool.symbol("x", Domain::Real);
  const ExprId e = third_derivative(pool, x);
  for (auto _ : state) benchmark::DoNotOptimize(derive_unsimplified(e, x, pool));
}
BENCHMARK(BM_ThirdToFourthWalkOnly);

void BM_ThirdToFourthSimplifyOnly(benchmark::State& state) {
  ExprPool pool;
  const ExprId x = pool.symbol("x", Domain::Real);
  const ExprId d = derive_unsimplified(third_derivative(pool, x), x, pool);
  for (auto _ : state) benchmark::DoNotOptimize(simplify(d, pool).value);
}
BENCHMARK(BM_ThirdToFourthSimplifyOnly);

// e <- sin(e) + p to the depth given: d/dx nests its products one
// zero-padded sum (d/dx p = 0) apart. The time per level should stay flat
// from depth 5,000 to 40,000.
ExprId padded_chain(ExprPool& pool, ExprId x, ExprId p, int64_t depth) {
  ExprId e = x;
  for (int64_t i = 0; i < depth; ++i) e = pool.add({pool.func(FunctionHead::Sin, {e}), p});
  return e;
}

void BM_PaddedChainDiff(benchmark::State& state) {
  for (auto _ : state) {
    ExprPool pool;
    const ExprId x = pool.symbol("x", Domain::Real);
    const ExprId e = padded_chain(pool, x, pool.symbol("p", Domain::Real), state.range(0));
    benchmark::DoNotOptimize(diff(e, x, pool).value);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PaddedChainDiff)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_PaddedChainJacobian(benchmark::State& state) {
  for (auto _ : state) {
    ExprPool pool;
    const ExprId x = pool.symbol("x", Domain::Real);
    const ExprId p = pool.symbol("p", Domain::Real);
    const ExprId e = padded_chain(pool, x, p, state.range(0));
    const ExprId vars[] = {x, p};
    benchmark::DoNotOptimize(jacobian({&e, 1}, vars, pool));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PaddedChainJacobian)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

// A padded chain 100 deep with `count` symbols added one at a time: d/dx
// pads each level's sum with zeros, a stack `count` deep over the chain.
// The time per level should stay flat from 5,000 to 40,000.
void BM_PaddedStackDiff(benchmark::State& state) {
  for (auto _ : state) {
    ExprPool pool;
    const ExprId x = pool.symbol("x", Domain::Real);
    ExprId e = padded_chain(pool, x, pool.symbol("p", Domain::Real), 100);
    for (int64_t i = 0; i < state.range(0); ++i) {
      e = pool.add({e, pool.symbol("q" + std::to_string(i), Domain::Real)});
    }
    benchmark::DoNotOptimize(diff(e, x, pool).value);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PaddedStackDiff)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

// The gradient of a 1000-term polynomial in 50 variables.
void BM_GradPolynomial(benchmark::State& state) {
  ExprPool pool;
  std::vector<ExprId> xs;
  for (int i = 0; i < 50; ++i) xs.push_back(pool.symbol("x" + std::to_string(i), Domain::Real));
  std::mt19937_64 rng(50);
  std::vector<ExprId> terms;
  for (int t = 0; t < 1000; ++t) {
    std::vector<ExprId> f{pool.integer_i64(int64_t(rng() % 17) - 8)};
    const int k = 1 + int(rng() % 4);
    for (int j = 0; j < k; ++j) f.push_back(xs[rng() % 50]);
    terms.push_back(pool.mul(f));
  }
  const ExprId e = pool.add(terms);
  for (auto _ : state) benchmark::DoNotOptimize(grad(e, xs, pool));
}
BENCHMARK(BM_GradPolynomial);

}  // namespace
}  // namespace quorvane
