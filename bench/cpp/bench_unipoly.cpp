// UniPoly against FLINT called directly, on the classic factorisation inputs
// and a large product. Each pair runs the same input; the UniPoly side must
// stay within a few percent of the direct side (the handles add no work but
// the copy of the factor list and the content's decimal crossing).
#include <benchmark/benchmark.h>

#include <flint/fmpz_poly.h>
#include <flint/fmpz_poly_factor.h>

#include <random>

#include "core/base/contract.hpp"
#include "core/kernel/pool.hpp"
#include "core/poly/unipoly.hpp"
#include "core/poly/unipoly_factor.hpp"

namespace quorvane {
namespace {

constexpr ExprId kVar = 0;

// Swinnerton-Dyer polynomial S_6: degree 64, irreducible, the worst case of
// Zassenhaus-style lifting.
UniPoly swinnerton_dyer_64() { return UniPoly(FlintPoly::swinnerton_dyer(6), kVar); }

// Four random degree-50 factors with 100-bit coefficients, multiplied.
UniPoly random_product() {
  std::mt19937_64 rng(2024);
  FlintPoly product = FlintPoly::from_i64_coeffs({1});
  for (int f = 0; f < 4; ++f) {
    std::vector<BigInt> c(51);
    for (auto& v : c) {
      BigInt hi = BigInt::from_u64(rng() >> 28), lo = BigInt::from_u64(rng());
      mpz_mul_2exp(v.get_mutable(), hi.get(), 64);
      mpz_add(v.get_mutable(), v.get(), lo.get());
      if (rng() & 1) mpz_neg(v.get_mutable(), v.get());
    }
    product = std::move(product) * FlintPoly::from_integer_coeffs(c);
  }
  return UniPoly(std::move(product), kVar);
}

UniPoly random_dense(uint64_t seed, int64_t degree) {
  std::mt19937_64 rng(seed);
  std::vector<int64_t> c(static_cast<size_t>(degree) + 1);
  for (auto& v : c) v = static_cast<int64_t>(rng());
  return UniPoly(FlintPoly::from_i64_coeffs(c), kVar);
}

void check_factorisation(const UniPoly& input, const UniPolyFactorization& f) {
  if (!(UniPolyFactorization::expand(f, kVar) == input)) contract_fail("factorisation does not multiply back");
}

void factor_direct(benchmark::State& state, const UniPoly& input) {
  for (auto _ : state) {
    fmpz_poly_factor_t fac;
    fmpz_poly_factor_init(fac);
    fmpz_poly_factor(fac, input.poly().get());
    benchmark::DoNotOptimize(fac->num);
    fmpz_poly_factor_clear(fac);
  }
}

void factor_unipoly(benchmark::State& state, const UniPoly& input) {
  check_factorisation(input, factor_z(input));
  for (auto _ : state) benchmark::DoNotOptimize(factor_z(input));
}

void BM_FactorSwinnertonDyer64_Flint(benchmark::State& state) { factor_direct(state, swinnerton_dyer_64()); }
void BM_FactorSwinnertonDyer64_UniPoly(benchmark::State& state) { factor_unipoly(state, swinnerton_dyer_64()); }
void BM_FactorRandomProduct4x50_Flint(benchmark::State& state) { factor_direct(state, random_product()); }
void BM_FactorRandomProduct4x50_UniPoly(benchmark::State& state) { factor_unipoly(state, random_product()); }
BENCHMARK(BM_FactorSwinnertonDyer64_Flint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FactorSwinnertonDyer64_UniPoly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FactorRandomProduct4x50_Flint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FactorRandomProduct4x50_UniPoly)->Unit(benchmark::kMillisecond);

void BM_MulDegree10k_Flint(benchmark::State& state) {
  UniPoly a = random_dense(1, 10000), b = random_dense(2, 10000);
  for (auto _ : state) {
    fmpz_poly_t r;
    fmpz_poly_init(r);
    fmpz_poly_mul(r, a.poly().get(), b.poly().get());
    benchmark::DoNotOptimize(r->length);
    fmpz_poly_clear(r);
  }
}
void BM_MulDegree10k_UniPoly(benchmark::State& state) {
  UniPoly a = random_dense(1, 10000), b = random_dense(2, 10000);
  // The product evaluated at 1 is the product of the values at 1.
  BigRat one(BigInt(int64_t{1}), BigInt(int64_t{1}));
  BigRat expected;
  mpq_mul(expected.get_mutable(), a.eval_rational(one).get(), b.eval_rational(one).get());
  if (!(UniPoly::mul(a, b).eval_rational(one) == expected)) contract_fail("product check failed");
  for (auto _ : state) benchmark::DoNotOptimize(UniPoly::mul(a, b));
}
BENCHMARK(BM_MulDegree10k_Flint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MulDegree10k_UniPoly)->Unit(benchmark::kMillisecond);

// Expression -> UniPoly of a 10^4-term sum built the way a Python loop builds it.
void BM_FromSymbolicNestedSum10k(benchmark::State& state) {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId acc = pool.integer_i64(0);
  for (int64_t k = 1; k <= 10000; ++k) acc = pool.add({acc, pool.mul({pool.integer_i64(k), pool.pow(x, pool.integer_i64(k))})});
  for (auto _ : state) benchmark::DoNotOptimize(UniPoly::from_symbolic(acc, x, pool));
}
BENCHMARK(BM_FromSymbolicNestedSum10k)->Unit(benchmark::kMillisecond);

// Expression -> UniPoly of a shared squaring chain e <- e*e + x, 13 levels:
// 39 nodes, degree 8192, dense products of growing coefficients. The degree
// is checked before timing.
void BM_FromSymbolicSquaringChain13(benchmark::State& state) {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId e = pool.add({x, pool.integer_i64(1)});
  for (int level = 0; level < 13; ++level) e = pool.add({pool.mul({e, e}), x});
  if (UniPoly::from_symbolic(e, x, pool).degree() != 8192) contract_fail("squaring chain: wrong degree");
  for (auto _ : state) benchmark::DoNotOptimize(UniPoly::from_symbolic(e, x, pool));
}
BENCHMARK(BM_FromSymbolicSquaringChain13)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
