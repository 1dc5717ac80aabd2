// The Risch layer: polynomial gcds over Q(x) (the kernel of RatFnField, a
// modular certificate then FLINT's bivariate gcd, against the Euclidean
// algorithm over Q(x) alone, which core/algebra/ratfn.hpp replaced), the tower
// Risch equation on fixed equations, the polynomial and rational Risch
// equations at growing sizes up to the caps of core/risch/rde_caps.hpp (the
// rational one at its 256 unknowns, and with poles of order up to 48 hidden
// behind integer residues of f), and the generator walk over a shared
// chain whose tree is 2^300 nodes. Answers are checked before anything is
// timed.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "core/base/contract.hpp"
#include "core/risch/poly_rde.hpp"
#include "core/risch/rational_rde.hpp"
#include "core/risch/tower.hpp"
#include "core/risch/tower_rde.hpp"
#include "tests/cpp/support/plain_ratfn_field.hpp"

namespace quorvane {
namespace {

void require(bool ok, const char* what) {
  if (!ok) contract_fail(std::string("bench_risch: ") + what);
}

QPoly random_qpoly(std::mt19937_64& rng, int degree) {
  std::uniform_int_distribution<int64_t> c(-20, 20);
  QPoly p;
  for (int i = 0; i <= degree; ++i) p.push_back(BigRat::from_i64(c(rng)));
  if (p.back().is_zero()) p.back() = BigRat::from_i64(1);
  return p;
}

// Polynomials of degree `state.range(0)` in t over Q(x), coefficients of
// degree 2 over degree 1, with a common factor of degree 2 in t.
std::pair<std::vector<RatFn>, std::vector<RatFn>> gcd_operands(int degree) {
  std::mt19937_64 rng(7);
  auto tpoly = [&](int d) {
    std::vector<RatFn> p;
    for (int i = 0; i <= d; ++i) p.emplace_back(random_qpoly(rng, 2), random_qpoly(rng, 1));
    return p;
  };
  const RatFnField k;
  const std::vector<RatFn> h = tpoly(2);
  return {poly_mul(k, tpoly(degree - 2), h), poly_mul(k, tpoly(degree - 2), h)};
}

void BM_QxGcd_Kernel(benchmark::State& state) {
  const auto [a, b] = gcd_operands(static_cast<int>(state.range(0)));
  const RatFnField k;
  require(*poly_try_gcd(k, a, b) == *poly_try_gcd(test::PlainRatFnField{}, a, b), "kernel gcd differs");
  for (auto _ : state) benchmark::DoNotOptimize(poly_try_gcd(k, a, b));
}
void BM_QxGcd_Euclid(benchmark::State& state) {
  const auto [a, b] = gcd_operands(static_cast<int>(state.range(0)));
  const test::PlainRatFnField plain;
  for (auto _ : state) benchmark::DoNotOptimize(poly_try_gcd(plain, a, b));
}
BENCHMARK(BM_QxGcd_Kernel)->DenseRange(3, 6, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QxGcd_Euclid)->DenseRange(3, 6, 1)->Unit(benchmark::kMillisecond);

// --- the tower Risch equation ----------------------------------------------------

RatFn rf(std::vector<int64_t> n, std::vector<int64_t> d = {1}) {
  QPoly a, b;
  for (int64_t c : n) a.push_back(BigRat::from_i64(c));
  for (int64_t c : d) b.push_back(BigRat::from_i64(c));
  return RatFn(a, b);
}

// y′ = log x on Q(x)(log x): y = x·log x − x.
void BM_TowerRde_IntegralOfLog(benchmark::State& state) {
  const LogTowerField level(rf({1}, {0, 1}));
  const TExpr g = TExpr::theta();
  const RdeResult<TExpr> y = solve_tower_rde(level, TExpr(), g);
  require(y.is_solved() && level.derivative(y.value()) == g, "y' = log x unsolved");
  for (auto _ : state) benchmark::DoNotOptimize(solve_tower_rde(level, TExpr(), g));
}
// y′ + y/(x·t) = g on Q(x)(exp(x^2)) for a y over the denominator x·t.
void BM_TowerRde_ExpOverXt(benchmark::State& state) {
  const ExpTowerField level(rf({0, 2}));
  const TExpr xt = TExpr::mul(TExpr::theta(), TExpr::from_ratfn(rf({0, 1})));
  const TExpr f = TExpr::add(TExpr::from_i64(1), *TExpr::inv(xt));
  const TExpr y = TExpr::mul(TExpr(TPoly{rf({1, 2}), rf({0, 0, 3}), rf({-1})}, TPoly{RatFn::constant(1)}), *TExpr::inv(xt));
  const TExpr g = TExpr::add(level.derivative(y), TExpr::mul(f, y));
  const RdeResult<TExpr> got = solve_tower_rde(level, f, g);
  require(got.is_solved() && TExpr::add(level.derivative(got.value()), TExpr::mul(f, got.value())) == g,
          "constructed equation unsolved");
  for (auto _ : state) benchmark::DoNotOptimize(solve_tower_rde(level, f, g));
}
// y′ = exp(x^2): no solution, proved by the complete exponential case
// (z′ + 2x·z = 1 over Q(x)).
void BM_TowerRde_NoSolution(benchmark::State& state) {
  const ExpTowerField level(rf({0, 2}));
  require(solve_tower_rde(level, TExpr(), TExpr::theta()).proves_no_solution(), "exp(x^2) integrated");
  for (auto _ : state) benchmark::DoNotOptimize(solve_tower_rde(level, TExpr(), TExpr::theta()));
}
// y′ = 1/log x: every candidate of the box searched, undecided.
void BM_TowerRde_Undecided(benchmark::State& state) {
  const LogTowerField level(rf({1}, {0, 1}));
  const TExpr g = *TExpr::inv(TExpr::theta());
  require(solve_tower_rde(level, TExpr(), g).is_undecided(), "1/log x decided");
  for (auto _ : state) benchmark::DoNotOptimize(solve_tower_rde(level, TExpr(), g));
}
BENCHMARK(BM_TowerRde_IntegralOfLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TowerRde_ExpOverXt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TowerRde_NoSolution)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TowerRde_Undecided)->Unit(benchmark::kMillisecond);

// --- the polynomial and rational Risch equations --------------------------------

// y′ + 3·f·y = g with deg f = deg y = n/2.
void BM_PolyRde(benchmark::State& state) {
  std::mt19937_64 rng(11);
  const int half = static_cast<int>(state.range(0)) / 2;
  const QPoly f = random_qpoly(rng, half), y = random_qpoly(rng, half);
  const QPoly g = qpoly_add(qpoly_derivative(y), qpoly_scale(qpoly_mul(f, y), BigRat::from_i64(3)));
  require(solve_poly_rde(3, f, g).value() == y, "polynomial solution differs");
  for (auto _ : state) benchmark::DoNotOptimize(solve_poly_rde(3, f, g));
}
BENCHMARK(BM_PolyRde)->RangeMultiplier(4)->Range(16, 1024)->Unit(benchmark::kMillisecond);

// y′ + f·y = g for y = P/(x^2 + 1)^2, deg P = n − 1 and deg f = n/2: the
// exact degree bound makes n unknowns (256 is the cap).
void BM_RationalRde(benchmark::State& state) {
  std::mt19937_64 rng(12);
  const int n = static_cast<int>(state.range(0));
  const QPoly f = random_qpoly(rng, n / 2);
  const RatFn y(random_qpoly(rng, n - 1), qpoly_mul(QPoly{BigRat::from_i64(1), BigRat(), BigRat::from_i64(1)},
                                                     QPoly{BigRat::from_i64(1), BigRat(), BigRat::from_i64(1)}));
  const RatFn g = RatFn::add(RatFn::derivative(y), RatFn::mul(RatFn::from_poly(f), y));
  const auto got = solve_rational_rde(f, g.numerator(), g.denominator());
  require(got.is_solved() && RatFn(got.value().numerator, got.value().denominator) == y, "rational solution differs");
  for (auto _ : state) benchmark::DoNotOptimize(solve_rational_rde(f, g.numerator(), g.denominator()));
}
BENCHMARK(BM_RationalRde)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

// y′ + (k·d′/d + 1)·y = g for y = P/d^k, d = x^2 − 2, deg P = n/2: the pole
// of order k hidden behind f's residue k, found by the residue bound.
void BM_RationalRdeHiddenPoles(benchmark::State& state) {
  std::mt19937_64 rng(13);
  const int64_t k = state.range(0);
  const QPoly d{BigRat::from_i64(-2), BigRat(), BigRat::from_i64(1)};
  const RatFn f = RatFn::add(RatFn(qpoly_scale(qpoly_derivative(d), BigRat::from_i64(k)), d), RatFn::constant(1));
  const RatFn y(random_qpoly(rng, static_cast<int>(k)), qpoly_pow(d, static_cast<uint32_t>(k)));
  const RatFn g = RatFn::add(RatFn::derivative(y), RatFn::mul(f, y));
  const auto got = solve_rational_rde_general(f.numerator(), f.denominator(), g.numerator(), g.denominator());
  require(got.is_solved() && RatFn(got.value().numerator, got.value().denominator) == y, "hidden pole missed");
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        solve_rational_rde_general(f.numerator(), f.denominator(), g.numerator(), g.denominator()));
  }
}
BENCHMARK(BM_RationalRdeHiddenPoles)->Arg(4)->Arg(16)->Arg(48)->Unit(benchmark::kMillisecond);

// --- generators --------------------------------------------------------------------

void BM_TowerLevels_SharedChain(benchmark::State& state) {
  ExprPool pool;
  const ExprId x = pool.symbol("x", Domain::Real);
  ExprId e = x;
  for (int level = 0; level < 300; ++level) {
    const ExprId t = pool.func("exp", {e});
    e = pool.mul({t, pool.add({t, pool.func("log", {pool.mul({t, t})})})});
  }
  require(tower_levels(pool, e, x).size() == 600, "generator count");
  for (auto _ : state) benchmark::DoNotOptimize(tower_levels(pool, e, x));
}
BENCHMARK(BM_TowerLevels_SharedChain)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvane
