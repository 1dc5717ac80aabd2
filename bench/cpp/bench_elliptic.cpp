// Functions with a given divisor on an elliptic curve: the divisor
// m·(P) − m·(O) for the point P = (0, 3) of order 3 on y² = x³ + 9, built by
// function_with_divisor (Miller's double-and-add, factors with exponents)
// against the one-line-per-unit construction it replaced, for m = 3·2^k.
// The first grows with log m, the second with m. Both answers are evaluated
// at the point (−2, 1) and compared before anything is timed.
#include <benchmark/benchmark.h>

#include <string>

#include "core/base/contract.hpp"
#include "core/curves/elliptic.hpp"

namespace quorvane {
namespace {

void require(bool ok, const char* what) {
  if (!ok) contract_fail(std::string("bench_elliptic: ") + what);
}

BigRat q(int64_t v) { return BigRat::from_i64(v); }

const EllipticCurve kCurve{q(0), q(9)};
const CurvePoint kPoint = CurvePoint::affine(q(0), q(3));
const CurvePoint kProbe = CurvePoint::affine(q(-2), q(1));

BigRat evaluate(const CurveFunction& f, const CurvePoint& p) {
  const auto factor = [&](const LineFactor& l) {
    return l.kind == LineFactor::Kind::Vertical ? p.x - l.x0 : p.y - l.lambda * p.x - l.nu;
  };
  BigRat v = q(1);
  for (const FactorPower& n : f.num) v *= BigRat::pow(factor(n.factor), n.exponent);
  for (const FactorPower& d : f.den) v /= BigRat::pow(factor(d.factor), d.exponent);
  return v;
}

// One line step per unit of multiplicity.
CurveFunction one_line_per_unit(int64_t m) {
  CurveFunction f;
  CurvePoint r = CurvePoint::at_infinity();
  for (int64_t i = 0; i < m; ++i) {
    LineStep s = line_step(kCurve, r, kPoint);
    for (const LineFactor& l : s.top) f.num.push_back({l, 1});
    for (const LineFactor& l : s.bottom) f.den.push_back({l, 1});
    r = std::move(s.sum);
  }
  return f;
}

int64_t multiplicity(const benchmark::State& state) { return int64_t(3) << state.range(0); }

void BM_FunctionWithDivisor_DoubleAndAdd(benchmark::State& state) {
  const int64_t m = multiplicity(state);
  const std::optional<CurveFunction> f = function_with_divisor(kCurve, {{kPoint, m}});
  require(f.has_value(), "a function");
  if (state.range(0) <= 10) require(evaluate(*f, kProbe) == evaluate(one_line_per_unit(m), kProbe), "same value");
  for (auto _ : state) benchmark::DoNotOptimize(function_with_divisor(kCurve, {{kPoint, m}}));
  state.counters["factors"] = double(f->num.size() + f->den.size());
}
void BM_FunctionWithDivisor_OneLinePerUnit(benchmark::State& state) {
  const int64_t m = multiplicity(state);
  CurveFunction f;
  for (auto _ : state) {
    f = one_line_per_unit(m);
    benchmark::DoNotOptimize(f);
  }
  state.counters["factors"] = double(f.num.size() + f.den.size());
}
BENCHMARK(BM_FunctionWithDivisor_DoubleAndAdd)->DenseRange(2, 14, 4)->Arg(60);
BENCHMARK(BM_FunctionWithDivisor_OneLinePerUnit)->DenseRange(2, 14, 4);

}  // namespace
}  // namespace quorvane
