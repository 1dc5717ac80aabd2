// Exact LLL (lll_reduce) against FLINT's fmpz_lll on the same knapsack-type
// lattices: row i is (a_i, e_i) with a random b-bit a_i, the standard hard
// family of lattice-reduction benchmarks, and on the lattice integer-relation
// finding builds for a degree-8 algebraic number at 664 bits. On these sizes
// lll_reduce runs FLINT first and then its exact pass, so the ratio of each
// pair is what exactness costs; the goal is a factor below 5. The exact
// reduction alone is timed beside the FLINT path: on large bases to show why
// the pre-reduction is there, on small ones for the crossover lll_reduce uses.
// lll_reduce's result is checked LLL-reduced before it is timed.
#include <benchmark/benchmark.h>

#include <flint/fmpz_lll.h>

#include <random>

#include "core/flint/mat.hpp"
#include "core/kernel/contract.hpp"
#include "core/lattice/integral_lll.hpp"
#include "core/lattice/lll.hpp"

namespace quorvane {
namespace {

LatticeBasis knapsack(size_t dim, size_t bits, uint64_t seed) {
  std::mt19937_64 rng(seed);
  LatticeBasis rows(dim, LatticeRow(dim + 1));
  for (size_t i = 0; i < dim; ++i) {
    for (size_t done = 0; done < bits; done += 64) {
      mpz_mul_2exp(rows[i][0].get_mutable(), rows[i][0].get(), 64);
      BigInt word = BigInt::from_u64(rng());
      mpz_add(rows[i][0].get_mutable(), rows[i][0].get(), word.get());
    }
    mpz_fdiv_r_2exp(rows[i][0].get_mutable(), rows[i][0].get(), bits);
    mpz_set_ui(rows[i][i + 1].get_mutable(), 1);
  }
  return rows;
}

const BigRat& three_quarters() {
  static const BigRat delta(BigInt(3), BigInt(4));
  return delta;
}

void exact_lll(benchmark::State& state) {
  LatticeBasis rows = knapsack(state.range(0), state.range(1), 7);
  if (is_lll_reduced(lll_reduce(rows), three_quarters())) contract_fail("lll_reduce left the basis unreduced");
  for (auto _ : state) benchmark::DoNotOptimize(lll_reduce(rows));
}

// FLINT's own entry point, fmpz_lll (delta = 0.75, eta = 0.51), on a raw
// matrix: the peer as a FLINT user calls it.
void run_fmpz_lll(benchmark::State& state, const LatticeBasis& rows) {
  const slong n = static_cast<slong>(rows.size()), m = static_cast<slong>(rows[0].size());
  fmpz_mat_t input, work;
  fmpz_mat_init(input, n, m);
  fmpz_mat_init(work, n, m);
  for (slong i = 0; i < n; ++i) {
    for (slong j = 0; j < m; ++j) fmpz_set_mpz(fmpz_mat_entry(input, i, j), rows[i][j].get());
  }
  fmpz_lll_t context;
  fmpz_lll_context_init(context, 0.75, 0.51, Z_BASIS, APPROX);
  for (auto _ : state) {
    fmpz_mat_set(work, input);
    fmpz_lll(work, nullptr, context);
    benchmark::DoNotOptimize(work->entries);
  }
  fmpz_mat_clear(work);
  fmpz_mat_clear(input);
}

void flint_lll(benchmark::State& state) { run_fmpz_lll(state, knapsack(state.range(0), state.range(1), 7)); }
void exact_lll_without_flint(benchmark::State& state) {
  LatticeBasis rows = knapsack(state.range(0), state.range(1), 7);
  for (auto _ : state) {
    LatticeBasis copy = rows;
    reduce_integral_lll(copy, three_quarters(), kLllPassLimit);
    benchmark::DoNotOptimize(copy.data());
  }
}

// lll_reduce's large-basis path, whatever the size.
void flint_then_exact(benchmark::State& state) {
  LatticeBasis rows = knapsack(state.range(0), state.range(1), 7);
  for (auto _ : state) {
    FlintMat m = FlintMat::from_rows(rows, rows[0].size());
    m.lll_in_place(0.76, 0.51);
    LatticeBasis reduced = m.to_rows();
    reduce_integral_lll(reduced, three_quarters(), kLllPassLimit);
    benchmark::DoNotOptimize(reduced.data());
  }
}

// The lattice integer-relation finding reduces for the powers 1, a, .., a^8 of
// a = 2 cos(2 pi / 17) at 664 bits: rows (e_j, round(2^498 a^j / a^8)).
LatticeBasis relation_lattice() {
  const mpfr_prec_t prec = 664;
  BigFloat a(prec), p(1.0, prec), top(prec), scaled(prec);
  mpfr_const_pi(a.get_mutable(), MPFR_RNDN);
  mpfr_mul_ui(a.get_mutable(), a.get(), 2, MPFR_RNDN);
  mpfr_div_ui(a.get_mutable(), a.get(), 17, MPFR_RNDN);
  mpfr_cos(a.get_mutable(), a.get(), MPFR_RNDN);
  mpfr_mul_ui(a.get_mutable(), a.get(), 2, MPFR_RNDN);
  mpfr_pow_ui(top.get_mutable(), a.get(), 8, MPFR_RNDN);
  LatticeBasis rows(9, LatticeRow(10));
  for (size_t j = 0; j < 9; ++j) {
    rows[j][j] = BigInt(1);
    mpfr_div(scaled.get_mutable(), p.get(), top.get(), MPFR_RNDN);
    mpfr_mul_2si(scaled.get_mutable(), scaled.get(), 498, MPFR_RNDN);
    mpfr_get_z(rows[j][9].get_mutable(), scaled.get(), MPFR_RNDN);
    mpfr_mul(p.get_mutable(), p.get(), a.get(), MPFR_RNDN);
  }
  return rows;
}

void relation_exact(benchmark::State& state) {
  LatticeBasis rows = relation_lattice();
  for (auto _ : state) benchmark::DoNotOptimize(lll_reduce(rows));
}
void relation_flint(benchmark::State& state) { run_fmpz_lll(state, relation_lattice()); }
BENCHMARK(relation_exact)->Unit(benchmark::kMillisecond);
BENCHMARK(relation_flint)->Unit(benchmark::kMillisecond);

void knapsack_sizes(benchmark::internal::Benchmark* b) {
  for (int64_t dim : {20, 40, 60}) {
    b->Args({dim, 64});
    b->Args({dim, 10 * dim});
  }
  b->Args({20, 4000});
  b->Args({10, 20000});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(exact_lll)->Apply(knapsack_sizes);
BENCHMARK(flint_lll)->Apply(knapsack_sizes);
BENCHMARK(exact_lll_without_flint)->Args({20, 64})->Args({20, 200})->Args({40, 400})->Unit(benchmark::kMillisecond);

// The crossover behind kExactOnlyRows and kExactOnlyBits (core/lattice/lll.cpp):
// up to 8 rows of entries below 2^32 the exact reduction alone costs about
// what the FLINT pre-reduction does (8 rows of 30 bits: 1.2x); beyond either
// bound it falls behind quickly (8 rows of 64 bits: 2.4x, 12 rows: 1.5x).
void small_sizes(benchmark::internal::Benchmark* b) {
  for (auto [dim, bits] : {std::pair{3, 30}, {5, 30}, {8, 30}, {8, 64}, {8, 100}, {12, 30}, {12, 60}}) b->Args({dim, bits});
  b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(exact_lll_without_flint)->Apply(small_sizes);
BENCHMARK(flint_then_exact)->Apply(small_sizes);

}  // namespace
}  // namespace quorvane
