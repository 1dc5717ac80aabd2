// LLL against FLINT's fmpz_lll: ball_* times lll_reduce (the exact engine
// keeping narrow runs, decisions on Arb balls otherwise), exact_* the exact
// engine alone, both with the same rows and pass count (checked here). On
// the same lattices: knapsack-type rows (a_i, e_i) with a random b-bit a_i,
// the standard hard family of lattice-reduction benchmarks; random square
// bases of 62-bit entries, the family of the row cap's worst case; and the
// lattice integer-relation finding builds for a degree-8 algebraic number at
// 664 bits. Each run reports x_flint, its median time over the median
// of fmpz_lll (delta = 0.75, eta = 0.51) on the same input in the same
// process; the goal is a factor below 5. The counters: passes, whether the
// balls handed the run back to the exact engine, their final precision.
// FLINT's floating-point reduction settles another reduced basis, so the
// ratio is what the textbook's decisions, made exactly, cost. lll_reduce's
// result is checked LLL-reduced and the same lattice as FLINT's before it is
// timed. exact_data_square times the exact Gram-Schmidt data of the input
// alone, the part no bookkeeping of exact decisions avoids.
#include <benchmark/benchmark.h>

#include <flint/fmpz_lll.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "bench/cpp/peer_timing.hpp"
#include "core/flint/mat.hpp"
#include "core/base/contract.hpp"
#include "core/lattice/float_lll.hpp"
#include "core/lattice/gram_schmidt.hpp"
#include "core/lattice/integral_lll.hpp"
#include "core/lattice/lll.hpp"

namespace quorvane {
namespace {

using bench::seconds_since;
using bench::time_against_peer;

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

LatticeBasis square(size_t dim, uint64_t seed) {
  std::mt19937_64 rng(seed);
  LatticeBasis rows(dim, LatticeRow(dim));
  for (auto& row : rows) {
    for (auto& v : row) {
      v = BigInt(static_cast<int64_t>(rng() >> 2));
      if (rng() & 1) mpz_neg(v.get_mutable(), v.get());
    }
  }
  return rows;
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

// FLINT's own entry point, fmpz_lll (delta = 0.75, eta = 0.51), on a raw
// matrix: the peer as a FLINT user calls it. One call, in seconds.
double fmpz_lll_seconds(const LatticeBasis& rows, LatticeBasis* reduced) {
  const slong n = static_cast<slong>(rows.size()), m = static_cast<slong>(rows[0].size());
  fmpz_mat_t work;
  fmpz_mat_init(work, n, m);
  for (slong i = 0; i < n; ++i) {
    for (slong j = 0; j < m; ++j) fmpz_set_mpz(fmpz_mat_entry(work, i, j), rows[i][j].get());
  }
  fmpz_lll_t context;
  fmpz_lll_context_init(context, 0.75, 0.51, Z_BASIS, APPROX);
  const auto start = std::chrono::steady_clock::now();
  fmpz_lll(work, nullptr, context);
  const double elapsed = seconds_since(start);
  if (reduced != nullptr) {
    reduced->assign(n, LatticeRow(m));
    for (slong i = 0; i < n; ++i) {
      for (slong j = 0; j < m; ++j) fmpz_get_mpz((*reduced)[i][j].get_mutable(), fmpz_mat_entry(work, i, j));
    }
  }
  fmpz_mat_clear(work);
  return elapsed;
}

FlintMat hermite_form(const LatticeBasis& rows) {
  FlintMat m = FlintMat::from_rows(rows, rows[0].size()), h(rows.size(), rows[0].size()), u(rows.size(), rows.size());
  m.hnf_transform(h, u);
  return h;
}

const BigRat& three_quarters() {
  static const BigRat delta(BigInt(3), BigInt(4));
  return delta;
}

LatticeBasis exact_engine(const LatticeBasis& rows) {
  LatticeBasis reduced = rows;
  reduce_integral_lll(reduced, three_quarters(), kLllPassLimit);
  return reduced;
}

// lll_reduce (ball decisions) or the exact engine alone against fmpz_lll. The
// counters: passes, and whether the ball run handed over to the exact engine.
void against_flint(benchmark::State& state, const LatticeBasis& rows, bool exact) {
  LatticeBasis ours = lll_reduce(rows), theirs;
  fmpz_lll_seconds(rows, &theirs);
  if (is_lll_reduced(ours, three_quarters())) contract_fail("lll_reduce left the basis unreduced");
  if (!(hermite_form(ours) == hermite_form(theirs))) contract_fail("lll_reduce and fmpz_lll span other lattices");
  if (!(exact_engine(rows) == ours)) contract_fail("the ball decisions left other rows than the exact engine");
  LatticeBasis counted = rows;
  BallLllStats stats;
  state.counters["passes"] =
      static_cast<double>(reduce_lll_ball_decisions(counted, three_quarters(), kLllPassLimit, nullptr, &stats));
  state.counters["handed_over"] = stats.handed_over ? 1 : 0;
  state.counters["precision"] = stats.final_precision;
  if (exact) {
    time_against_peer(state, "x_flint", [&] { return exact_engine(rows); },
                      [&] { return fmpz_lll_seconds(rows, nullptr); });
  } else {
    time_against_peer(state, "x_flint", [&] { return lll_reduce(rows); },
                      [&] { return fmpz_lll_seconds(rows, nullptr); });
  }
}
void exact_against_flint(benchmark::State& state, const LatticeBasis& rows) { against_flint(state, rows, true); }
void ball_against_flint(benchmark::State& state, const LatticeBasis& rows) { against_flint(state, rows, false); }

void flint_lll(benchmark::State& state, const LatticeBasis& rows) {
  for (auto _ : state) benchmark::DoNotOptimize(fmpz_lll_seconds(rows, nullptr));
}

// The exact Gram-Schmidt integers (d_i, lambda_ij) of the unreduced input
// alone, the floor of any reduction that makes its decisions on exact data:
// on square bases it is nearly all of lll_reduce's time.
void exact_data_against_flint(benchmark::State& state, const LatticeBasis& rows) {
  time_against_peer(state, "x_flint", [&] { return integral_gram_schmidt(rows); },
                    [&] { return fmpz_lll_seconds(rows, nullptr); });
}

void exact_data_square(benchmark::State& state) { exact_data_against_flint(state, square(state.range(0), 11)); }

void exact_knapsack(benchmark::State& state) {
  exact_against_flint(state, knapsack(state.range(0), state.range(1), 7));
}
void flint_knapsack(benchmark::State& state) { flint_lll(state, knapsack(state.range(0), state.range(1), 7)); }
void ball_knapsack(benchmark::State& state) { ball_against_flint(state, knapsack(state.range(0), state.range(1), 7)); }
void ball_square(benchmark::State& state) { ball_against_flint(state, square(state.range(0), 11)); }
void ball_relation(benchmark::State& state) { ball_against_flint(state, relation_lattice()); }
void exact_square(benchmark::State& state) { exact_against_flint(state, square(state.range(0), 11)); }
void flint_square(benchmark::State& state) { flint_lll(state, square(state.range(0), 11)); }
void exact_relation(benchmark::State& state) { exact_against_flint(state, relation_lattice()); }
void flint_relation(benchmark::State& state) { flint_lll(state, relation_lattice()); }

void knapsack_sizes(benchmark::internal::Benchmark* b) {
  for (int64_t dim : {20, 40, 60}) {
    b->Args({dim, 64});
    b->Args({dim, 10 * dim});
  }
  // Few rows, wide entries: the exact data are as wide as the entries, and the
  // textbook's passes are many; FLINT's reduction of such bases works on
  // truncated entries first.
  b->Args({20, 4000});
  b->Args({10, 20000});
  for (auto [dim, bits] : {std::pair{3, 30}, {8, 30}, {8, 100}, {12, 60}}) b->Args({dim, bits});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(ball_relation)->Unit(benchmark::kMillisecond);
BENCHMARK(ball_knapsack)->Apply(knapsack_sizes);
BENCHMARK(ball_square)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(exact_relation)->Unit(benchmark::kMillisecond);
BENCHMARK(flint_relation)->Unit(benchmark::kMillisecond);
BENCHMARK(exact_knapsack)->Apply(knapsack_sizes);
BENCHMARK(flint_knapsack)->Apply(knapsack_sizes);
BENCHMARK(exact_square)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(flint_square)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(exact_data_square)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
