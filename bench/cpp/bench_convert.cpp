// The conversions from expressions: a dense expanded polynomial of degree
// 2000 to Q[x] (flat, and nested 2000 sums deep), a sum of 40 partial
// fractions to a Q(x) pair, a product of 5000 rational constants to Q, the
// entries of a 24×24 product of rational matrices to a rational grid (one
// walk over the shared entries), a 6×6 matrix with sqrt(2) to Q(√2), the
// entries of a symbolic 8×8 matrix to integer polynomials in their
// generators, and an integrand of 2000 terms decomposed in powers of
// exp(x). Every answer is checked once before it is timed.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/algebra/expr_constant.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/base/contract.hpp"
#include "core/matrix/exact_reading.hpp"
#include "core/matrix/rational_grid.hpp"
#include "core/poly/generator_poly.hpp"
#include "core/risch/theta_terms.hpp"

namespace quorvane {
namespace {

void require(bool ok, const char* what) {
  if (!ok) contract_fail(std::string("bench_convert: ") + what);
}

// p/q with 1 <= |p| <= 99, 1 <= q <= 9.
ExprId small_rational(ExprPool& pool, std::mt19937_64& rng) {
  std::uniform_int_distribution<int64_t> num(1, 99), den(1, 9);
  const int64_t p = rng() % 2 ? num(rng) : -num(rng);
  return pool.rational(BigInt(p), BigInt(den(rng)));
}

// Σ c_i·x^i, i < 2000, one flat sum.
struct DensePolynomial {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId flat, nested;
  DensePolynomial() {
    std::mt19937_64 rng(1);
    std::vector<ExprId> terms;
    ExprId chain = pool.integer_i64(0);
    for (int i = 0; i < 2000; ++i) {
      const ExprId c = small_rational(pool, rng);
      const ExprId term = i == 0 ? c : pool.mul({c, pool.pow(x, pool.integer_i64(i))});
      terms.push_back(term);
      chain = pool.add({term, chain});
    }
    flat = pool.add(terms);
    nested = chain;
  }
};

void BM_ExprToQPolyFlat(benchmark::State& state) {
  DensePolynomial d;
  require(expr_to_qpoly(d.pool, d.flat, d.x)->size() == 2000, "flat degree");
  for (auto _ : state) benchmark::DoNotOptimize(expr_to_qpoly(d.pool, d.flat, d.x));
}

void BM_ExprToQPolyNested(benchmark::State& state) {
  DensePolynomial d;
  require(expr_to_qpoly(d.pool, d.nested, d.x) == expr_to_qpoly(d.pool, d.flat, d.x), "nested = flat");
  for (auto _ : state) benchmark::DoNotOptimize(expr_to_qpoly(d.pool, d.nested, d.x));
}

// Σ c_i/(x + i), i < 40: the pair's denominator is the product of the 40.
void BM_ExprToRatFn(benchmark::State& state) {
  ExprPool pool;
  const ExprId x = pool.symbol("x", Domain::Real);
  std::mt19937_64 rng(2);
  std::vector<ExprId> terms;
  for (int i = 0; i < 40; ++i) {
    terms.push_back(pool.mul({small_rational(pool, rng),
                              pool.pow(pool.add({x, pool.integer_i64(i + 1)}), pool.integer_i64(-1))}));
  }
  const ExprId e = pool.add(terms);
  require(expr_to_ratfn(pool, e, x)->denominator.size() == 41, "denominator degree");
  for (auto _ : state) benchmark::DoNotOptimize(expr_to_ratfn(pool, e, x));
}

void BM_EvalRationalConstant(benchmark::State& state) {
  ExprPool pool;
  std::mt19937_64 rng(3);
  std::vector<ExprId> factors;
  for (int i = 0; i < 5000; ++i) factors.push_back(pool.pow(small_rational(pool, rng), pool.integer_i64(i % 5 - 2)));
  const ExprId e = pool.mul(factors);
  require(eval_rational_constant(pool, e).has_value(), "a value");
  for (auto _ : state) benchmark::DoNotOptimize(eval_rational_constant(pool, e));
}

Matrix random_rational_matrix(ExprPool& pool, std::mt19937_64& rng, size_t n) {
  std::vector<std::vector<ExprId>> rows(n);
  for (auto& row : rows) {
    for (size_t j = 0; j < n; ++j) row.push_back(small_rational(pool, rng));
  }
  return Matrix::from_rows(rows);
}

// The unsimplified product of two 24×24 rational matrices: each entry a sum
// of 24 products.
void BM_RationalGridOfAProduct(benchmark::State& state) {
  ExprPool pool;
  std::mt19937_64 rng(4);
  const Matrix a = random_rational_matrix(pool, rng, 24), b = random_rational_matrix(pool, rng, 24);
  const Matrix ab = Matrix::matmul(a, b, pool);
  require(rational_grid(ab, pool).has_value(), "a grid");
  for (auto _ : state) benchmark::DoNotOptimize(rational_grid(ab, pool));
}

// Entries a + b·sqrt(2) + c·sqrt(8)·sqrt(2)^k.
void BM_ExactQuadraticRows(benchmark::State& state) {
  ExprPool pool;
  std::mt19937_64 rng(5);
  const ExprId r2 = pool.func("sqrt", {pool.integer_i64(2)});
  const ExprId r8 = pool.func("sqrt", {pool.integer_i64(8)});
  std::vector<std::vector<ExprId>> rows(6);
  for (size_t i = 0; i < 6; ++i) {
    for (size_t j = 0; j < 6; ++j) {
      rows[i].push_back(pool.add({small_rational(pool, rng), pool.mul({small_rational(pool, rng), r2}),
                                  pool.mul({small_rational(pool, rng), r8, pool.pow(r2, pool.integer_i64(j))})}));
    }
  }
  const Matrix m = Matrix::from_rows(rows);
  require(exact_quadratic_rows(m, pool).has_value(), "a reading over Q(sqrt 2)");
  for (auto _ : state) benchmark::DoNotOptimize(exact_quadratic_rows(m, pool));
}

// Entries a + b·x + c·y + d·x·y + sin(x)^2.
void BM_GeneratorPolys(benchmark::State& state) {
  ExprPool pool;
  const ExprId x = pool.symbol("x", Domain::Real), y = pool.symbol("y", Domain::Real);
  const ExprId s2 = pool.pow(pool.func("sin", {x}), pool.integer_i64(2));
  std::mt19937_64 rng(6);
  std::vector<ExprId> entries;
  for (int k = 0; k < 64; ++k) {
    entries.push_back(pool.add({small_rational(pool, rng), pool.mul({small_rational(pool, rng), x}),
                                pool.mul({small_rational(pool, rng), y}), pool.mul({small_rational(pool, rng), x, y}),
                                s2}));
  }
  require(entries_as_generator_polys(entries, pool)->generators.size() == 4, "x, y, sin x and the unit");
  for (auto _ : state) benchmark::DoNotOptimize(entries_as_generator_polys(entries, pool));
}

// Σ c_i·x^(i mod 7)·θ^(i mod 11) + nested sums of such terms, θ = exp(x).
void BM_PolyInTheta(benchmark::State& state) {
  ExprPool pool;
  const ExprId x = pool.symbol("x", Domain::Real);
  const ExprId theta = pool.func("exp", {x});
  std::mt19937_64 rng(7);
  std::vector<ExprId> outer;
  for (int block = 0; block < 10; ++block) {
    std::vector<ExprId> inner;
    for (int i = 0; i < 200; ++i) {
      inner.push_back(pool.mul({small_rational(pool, rng), pool.pow(x, pool.integer_i64(i % 7 + 1)),
                                pool.pow(theta, pool.integer_i64(i % 11 + 1))}));
    }
    outer.push_back(pool.add(inner));
  }
  const ExprId e = pool.add(outer);
  require(poly_in_theta(pool, e, theta)->size() == 12, "degree 11 in theta");
  for (auto _ : state) benchmark::DoNotOptimize(poly_in_theta(pool, e, theta));
}

BENCHMARK(BM_ExprToQPolyFlat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExprToQPolyNested)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExprToRatFn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvalRationalConstant)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RationalGridOfAProduct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactQuadraticRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GeneratorPolys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyInTheta)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
