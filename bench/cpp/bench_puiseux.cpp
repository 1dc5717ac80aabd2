// Puiseux expansions. First the crossover that sets kRationalRootScanBound
// (core/algebra/rational_roots.hpp): the candidate scan against FLINT's
// factorisation on edge-sized polynomials (z − p)(q·z + 1)(z² + z + 1) whose
// constant term and leading coefficient grow to about 2^k, highly composite
// ones among them; then whole expansions of the standard singular curves:
// the two-level ramified (y² − x³)² − 4x^5·y − x^7, whose place has the
// branches y = ±x^(3/2) + c·x^(7/4) + … with c^4 = 1, a cusp over Q(√2)
// expanded at a smooth point, and branches that move from a cubic field to a
// sextic one. Answers are checked before anything is timed.
#include <benchmark/benchmark.h>

#include "core/base/contract.hpp"
#include "core/puiseux/algebraic_puiseux.hpp"
#include "core/algebra/rational_roots.hpp"

namespace quorvane {
namespace {

void require(bool ok, const char* what) {
  if (!ok) contract_fail(std::string("bench_puiseux: ") + what);
}

QPoly mul(const QPoly& a, const QPoly& b) { return qpoly_mul(a, b); }

// p and q near 2^k; the even sizes take highly composite values.
QPoly edge_polynomial(int k) {
  const int64_t p = (k % 2 == 0) ? (int64_t(1) << k) - (int64_t(1) << (k / 2)) : (int64_t(1) << k) + 1;
  const int64_t q = (int64_t(1) << k) - 1;
  QPoly f = mul(QPoly{BigRat::from_i64(-p), BigRat::from_i64(1)}, QPoly{BigRat::from_i64(1), BigRat::from_i64(q)});
  return mul(f, QPoly{BigRat::from_i64(1), BigRat::from_i64(1), BigRat::from_i64(1)});
}

void BM_RationalRoots_Scan(benchmark::State& state) {
  const QPoly f = edge_polynomial(static_cast<int>(state.range(0)));
  require(rational_roots_by_scan(f) == rational_roots_by_factoring(f), "the two procedures disagree");
  require(rational_roots_by_scan(f).size() == 2, "two rational roots");
  for (auto _ : state) benchmark::DoNotOptimize(rational_roots_by_scan(f));
}
void BM_RationalRoots_Factor(benchmark::State& state) {
  const QPoly f = edge_polynomial(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(rational_roots_by_factoring(f));
}
BENCHMARK(BM_RationalRoots_Scan)->DenseRange(1, 16, 1);
BENCHMARK(BM_RationalRoots_Factor)->DenseRange(1, 16, 1);

// The small edge polynomials the recursion meets most: z² − 1, 2z − 1.
void BM_RationalRoots_TinyEdge_Scan(benchmark::State& state) {
  const QPoly f{BigRat::from_i64(-1), BigRat(), BigRat::from_i64(1)};
  for (auto _ : state) benchmark::DoNotOptimize(rational_roots_by_scan(f));
}
void BM_RationalRoots_TinyEdge_Factor(benchmark::State& state) {
  const QPoly f{BigRat::from_i64(-1), BigRat(), BigRat::from_i64(1)};
  for (auto _ : state) benchmark::DoNotOptimize(rational_roots_by_factoring(f));
}
BENCHMARK(BM_RationalRoots_TinyEdge_Scan);
BENCHMARK(BM_RationalRoots_TinyEdge_Factor);

std::vector<BivariateTerm> terms(std::initializer_list<std::tuple<uint32_t, uint32_t, int64_t>> list) {
  std::vector<BivariateTerm> out;
  for (const auto& [x, y, c] : list) out.push_back(BivariateTerm{x, y, BigRat::from_i64(c)});
  return out;
}

// (y² − x³)² − 4x^5·y − x^7 = y⁴ − 2x³y² + x⁶ − 4x⁵y − x⁷.
const std::vector<BivariateTerm> kTwoLevel =
    terms({{0, 4, 1}, {3, 2, -2}, {6, 0, 1}, {5, 1, -4}, {7, 0, -1}});

// One place of ramification 4: two of its branches are rational, the other
// two conjugate over Q(i).
void BM_NewtonPuiseux_TwoLevelRamification(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::vector<PuiseuxExpansion> records = newton_puiseux(kTwoLevel, n);
  require(records.size() == 2, "two rational branches");
  for (const PuiseuxExpansion& r : records) require(r.ramification == 4, "ramification 4");
  for (auto _ : state) benchmark::DoNotOptimize(newton_puiseux(kTwoLevel, n));
}
void BM_NewtonPuiseuxAlgebraic_TwoLevelRamification(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  uint64_t branches = 0;
  for (const AlgebraicPuiseuxExpansion& r : newton_puiseux_algebraic(kTwoLevel, n)) {
    require(r.ramification == 4, "ramification 4");
    branches += r.field_degree;
  }
  require(branches == 4, "four branches");
  for (auto _ : state) benchmark::DoNotOptimize(newton_puiseux_algebraic(kTwoLevel, n));
}
BENCHMARK(BM_NewtonPuiseux_TwoLevelRamification)->Arg(4)->Arg(8);
BENCHMARK(BM_NewtonPuiseuxAlgebraic_TwoLevelRamification)->Arg(4)->Arg(8);

// The cusp over Q(√2) at a point off the origin: y² − 2(x + 1)³ at x = 0.
void BM_NewtonPuiseuxAlgebraic_Cusp(benchmark::State& state) {
  const std::vector<BivariateTerm> f = terms({{0, 2, 1}, {0, 0, -2}, {1, 0, -6}, {2, 0, -6}, {3, 0, -2}});
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::vector<AlgebraicPuiseuxExpansion> records = newton_puiseux_algebraic(f, n);
  require(records.size() == 1 && records[0].field_degree == 2, "one record over Q(sqrt 2)");
  require(records[0].terms.size() == n, "a term per order");
  for (auto _ : state) benchmark::DoNotOptimize(newton_puiseux_algebraic(f, n));
}
BENCHMARK(BM_NewtonPuiseuxAlgebraic_Cusp)->Arg(8)->Arg(24);

// The norm over Q(2^(1/3)) of (y − z·x)² − 3x³: inside Q(2^(1/3)) the edge
// w² − 3 stays irreducible, and the branches move to a field of degree 6
// (a factorisation over the cubic field and the extension by its root).
void BM_NewtonPuiseuxAlgebraic_SexticExtension(benchmark::State& state) {
  const std::vector<BivariateTerm> f =
      terms({{9, 0, -27}, {6, 2, 27}, {6, 1, -36}, {6, 0, 4}, {3, 4, -9}, {3, 3, -4}, {0, 6, 1}});
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::vector<AlgebraicPuiseuxExpansion> records = newton_puiseux_algebraic(f, n);
  require(records.size() == 1 && records[0].field_degree == 6 && records[0].ramification == 2,
          "one record of degree 6, ramification 2");
  for (auto _ : state) benchmark::DoNotOptimize(newton_puiseux_algebraic(f, n));
}
BENCHMARK(BM_NewtonPuiseuxAlgebraic_SexticExtension)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
