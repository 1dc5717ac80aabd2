// Ball arithmetic against the raw MPFR calls a ball operation needs, and
// interval evaluation of a 1,000-node expression at 128 bits.
#include <benchmark/benchmark.h>

#include "core/ball/arb_ball.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"

namespace quorvane {
namespace {

constexpr uint32_t kPrec = 128;

// Baselines: the midpoint and radius updates of a sum as bare MPFR calls
// (two calls), and with the relative rounding term (four calls).
void BM_MpfrTwoCallAdd(benchmark::State& state) {
  BigFloat m(kPrec), r(kPrec), bm(1.0000001, kPrec), br(1e-30, kPrec);
  mpfr_set_d(m.get_mutable(), 1.5, MPFR_RNDN);
  mpfr_set_d(r.get_mutable(), 0.0, MPFR_RNDN);
  for (auto _ : state) {
    mpfr_add(m.get_mutable(), m.get(), bm.get(), MPFR_RNDN);
    mpfr_add(r.get_mutable(), r.get(), br.get(), MPFR_RNDU);
    benchmark::DoNotOptimize(m.get());
  }
}
BENCHMARK(BM_MpfrTwoCallAdd);

void BM_MpfrFourCallAdd(benchmark::State& state) {
  BigFloat m(kPrec), r(kPrec), t(kPrec), bm(1.0000001, kPrec), br(1e-30, kPrec);
  mpfr_set_d(m.get_mutable(), 1.5, MPFR_RNDN);
  mpfr_set_d(r.get_mutable(), 0.0, MPFR_RNDN);
  for (auto _ : state) {
    mpfr_add(m.get_mutable(), m.get(), bm.get(), MPFR_RNDN);
    mpfr_add(r.get_mutable(), r.get(), br.get(), MPFR_RNDU);
    mpfr_mul_2si(t.get_mutable(), m.get(), -static_cast<long>(kPrec), MPFR_RNDA);
    mpfr_add(r.get_mutable(), r.get(), t.get(), MPFR_RNDU);
    benchmark::DoNotOptimize(r.get());
  }
}
BENCHMARK(BM_MpfrFourCallAdd);

// The product's midpoint and three radius terms as bare MPFR calls.
void BM_MpfrFourCallMul(benchmark::State& state) {
  BigFloat m(kPrec), r(kPrec), s(kPrec), bm(1.0000001, kPrec), br(1e-30, kPrec);
  mpfr_set_d(m.get_mutable(), 1.5, MPFR_RNDN);
  mpfr_set_d(r.get_mutable(), 1e-30, MPFR_RNDN);
  for (auto _ : state) {
    mpfr_mul(s.get_mutable(), m.get(), br.get(), MPFR_RNDU);
    mpfr_mul(r.get_mutable(), r.get(), bm.get(), MPFR_RNDU);
    mpfr_add(r.get_mutable(), r.get(), s.get(), MPFR_RNDU);
    mpfr_mul(m.get_mutable(), m.get(), bm.get(), MPFR_RNDN);
    benchmark::DoNotOptimize(r.get());
  }
}
BENCHMARK(BM_MpfrFourCallMul);

void BM_BallAddAssign(benchmark::State& state) {
  ArbBall acc(1.5, 0.0, kPrec);
  const ArbBall b(1.0000001, 1e-30, kPrec);
  for (auto _ : state) {
    acc.add_assign(b);
    benchmark::DoNotOptimize(acc.mid().get());
  }
}
BENCHMARK(BM_BallAddAssign);

void BM_BallMulAssign(benchmark::State& state) {
  ArbBall acc(1.5, 1e-30, kPrec);
  const ArbBall b(1.0000001, 1e-30, kPrec);
  for (auto _ : state) {
    acc.mul_assign(b);
    benchmark::DoNotOptimize(acc.mid().get());
  }
}
BENCHMARK(BM_BallMulAssign);

// The consuming form with a fresh operand each time (allocation included).
void BM_BallAddConsuming(benchmark::State& state) {
  ArbBall acc(1.5, 0.0, kPrec);
  const ArbBall b(1.0000001, 1e-30, kPrec);
  for (auto _ : state) {
    acc = ArbBall::add(std::move(acc), b.clone());
    benchmark::DoNotOptimize(acc.mid().get());
  }
}
BENCHMARK(BM_BallAddConsuming);

// Σ_{i<250} (i+1)/7 · (x + i)^2 · sin(y + i): about 1,250 distinct nodes.
void BM_IntervalEval1000Nodes(benchmark::State& state) {
  ExprPool pool;
  const ExprId x = pool.symbol("x", Domain::Real), y = pool.symbol("y", Domain::Real);
  const ExprId two = pool.integer_i64(2);
  std::vector<ExprId> terms;
  for (int i = 0; i < 250; ++i) {
    ExprId shift = pool.integer_i64(i);
    ExprId sq = pool.pow(pool.add({x, shift}), two);
    ExprId s = pool.func("sin", {pool.add({y, shift})});
    terms.push_back(pool.mul({pool.rational_i32(i + 1, 7), sq, s}));
  }
  const ExprId e = pool.add(terms);
  BallEvaluator ev(kPrec);
  ev.bind(x, ArbBall(0.25, 1e-10, kPrec));
  ev.bind(y, ArbBall(-1.5, 1e-10, kPrec));
  if (!ev.eval(e, pool)) state.SkipWithError("no enclosure");
  for (auto _ : state) benchmark::DoNotOptimize(ev.eval(e, pool));
  state.counters["nodes"] = static_cast<double>(pool.len());
}
BENCHMARK(BM_IntervalEval1000Nodes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvane
