// ODE and DAE models: forward sensitivities and adjoints of a chain of
// coupled oscillators with 10, 100 and 1,000 states, and the flattening and
// Pantelides reduction of RC ladders built from acausal components (the
// 50-component ladder of bench/python/ode_models.py, and larger ones to show
// the growth), and the Pantelides reduction of many independent pendulums.
// The SymPy side runs in bench/python/ode_models.py.
#include <benchmark/benchmark.h>

#include "core/dae/pantelides.hpp"
#include "core/ode/sensitivity.hpp"
#include "tests/cpp/support/rc_ladder.hpp"

namespace quorvane {
namespace {

// x_i' = v_i, v_i' = −k(2x_i − x_{i−1} − x_{i+1}) − c·v_i, fixed ends.
ODE oscillator_chain(ExprPool& pool, size_t states, ExprId k, ExprId c) {
  const size_t m = states / 2;
  std::vector<ExprId> xs, vs, vars, rhs;
  for (size_t i = 0; i < m; ++i) {
    xs.push_back(pool.symbol("x" + std::to_string(i), Domain::Real));
    vs.push_back(pool.symbol("v" + std::to_string(i), Domain::Real));
  }
  const ExprId minus_one = pool.integer_i64(-1);
  for (size_t i = 0; i < m; ++i) {
    std::vector<ExprId> spring = {pool.mul({pool.integer_i64(2), xs[i]})};
    if (i > 0) spring.push_back(pool.mul({minus_one, xs[i - 1]}));
    if (i + 1 < m) spring.push_back(pool.mul({minus_one, xs[i + 1]}));
    vars.push_back(xs[i]);
    rhs.push_back(vs[i]);
    vars.push_back(vs[i]);
    rhs.push_back(pool.add({pool.mul({minus_one, k, pool.add(spring)}), pool.mul({minus_one, c, vs[i]})}));
  }
  return ODE::make(vars, rhs, pool.symbol("t", Domain::Real), pool);
}

void BM_ForwardSensitivity(benchmark::State& state) {
  for (auto _ : state) {
    ExprPool pool;
    const ExprId k = pool.symbol("k", Domain::Real), c = pool.symbol("c", Domain::Real);
    const ODE ode = oscillator_chain(pool, static_cast<size_t>(state.range(0)), k, c);
    benchmark::DoNotOptimize(forward_sensitivity(ode, {k, c}, pool).extended_ode.rhs.size());
  }
}
BENCHMARK(BM_ForwardSensitivity)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Adjoint(benchmark::State& state) {
  for (auto _ : state) {
    ExprPool pool;
    const ExprId k = pool.symbol("k", Domain::Real), c = pool.symbol("c", Domain::Real);
    const ODE ode = oscillator_chain(pool, static_cast<size_t>(state.range(0)), k, c);
    benchmark::DoNotOptimize(adjoint_ode(ode, {}, pool).ode.rhs.size());
  }
}
BENCHMARK(BM_Adjoint)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// Stages of one resistor and one capacitor: 25 stages are 50 components.
void BM_LadderFlattenPantelides(benchmark::State& state) {
  uint64_t rounds = 0;
  for (auto _ : state) {
    ExprPool pool;
    const DAE d = test::rc_ladder(pool, static_cast<int>(state.range(0))).flatten(pool.symbol("t", Domain::Real), pool);
    rounds = *d.pantelides(pool).dae.pantelides_rounds;
  }
  state.counters["rounds"] = static_cast<double>(rounds);
}
BENCHMARK(BM_LadderFlattenPantelides)->Arg(25)->Arg(250)->Arg(2500)->Unit(benchmark::kMillisecond);

// Independent index-3 pendulums, each reduced by four differentiations: the
// growth of the differentiating part of Pantelides with the system's size.
void BM_PendulumsPantelides(benchmark::State& state) {
  for (auto _ : state) {
    ExprPool pool;
    DAE d;
    d.time_var = pool.symbol("t", Domain::Real);
    const ExprId minus_one = pool.integer_i64(-1);
    for (int64_t i = 0; i < state.range(0); ++i) {
      ExprId v[5], dv[5];
      for (int j = 0; j < 5; ++j) {
        const std::string name = std::string(1, "xyuvl"[j]) + std::to_string(i);
        v[j] = pool.symbol(name, Domain::Real);
        dv[j] = pool.symbol("d" + name + "/dt", Domain::Real);
        d.variables.push_back(v[j]);
        d.derivatives.push_back(dv[j]);
      }
      auto minus = [&](ExprId a) { return pool.mul({minus_one, a}); };
      d.equations.push_back(pool.add({dv[0], minus(v[2])}));
      d.equations.push_back(pool.add({dv[1], minus(v[3])}));
      d.equations.push_back(pool.add({dv[2], minus(pool.mul({v[4], v[0]}))}));
      d.equations.push_back(pool.add({dv[3], minus(pool.mul({v[4], v[1]})), pool.integer_i64(10)}));
      d.equations.push_back(
          pool.add({pool.pow(v[0], pool.integer_i64(2)), pool.pow(v[1], pool.integer_i64(2)), minus_one}));
    }
    benchmark::DoNotOptimize(d.pantelides(pool).differentiation_steps);
  }
}
BENCHMARK(BM_PendulumsPantelides)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
