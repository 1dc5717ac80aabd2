// The Smith normal form over Z with both transforms (smith_form_integer)
// against FLINT's fmpz_mat_snf, which computes the diagonal alone, on random
// n×n matrices with entries in [-99, 99] (full rank) and on the same
// matrices with the last row a combination of two others (rank n − 1, a zero
// invariant factor). Each run reports x_flint, its median time over the
// median of fmpz_mat_snf on the same input in the same process, after
// checking that the two diagonals agree. The transforms are part of our
// answer and not of FLINT's, so the ratio prices them too. The elimination
// does not reduce its entries, so from about 25 rows on the transforms grow
// to hundreds of thousands of bits and their size sets the time.
#include <benchmark/benchmark.h>

#include <flint/fmpz.h>
#include <flint/fmpz_mat.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "bench/cpp/peer_timing.hpp"
#include "core/base/contract.hpp"
#include "core/algebra/smith_form_integer.hpp"

namespace quorvane {
namespace {

using bench::median;
using bench::seconds_since;

using Rows = std::vector<std::vector<BigInt>>;

Rows random_square(size_t n, bool singular, uint64_t seed) {
  std::mt19937_64 rng(seed);
  Rows rows(n, std::vector<BigInt>(n));
  for (auto& row : rows) {
    for (auto& v : row) v = BigInt(static_cast<int64_t>(rng() % 199) - 99);
  }
  if (singular && n >= 3) {
    for (size_t j = 0; j < n; ++j) rows[n - 1][j] = rows[0][j] * BigInt(2) - rows[1][j];
  }
  return rows;
}

// FLINT's fmpz_mat_snf on a raw matrix, the peer as a FLINT user calls it:
// one call in seconds, the diagonal into *diagonal when asked.
double flint_snf_seconds(const Rows& rows, std::vector<BigInt>* diagonal) {
  const slong n = static_cast<slong>(rows.size());
  fmpz_mat_t a, s;
  fmpz_mat_init(a, n, n);
  fmpz_mat_init(s, n, n);
  for (slong i = 0; i < n; ++i) {
    for (slong j = 0; j < n; ++j) fmpz_set_mpz(fmpz_mat_entry(a, i, j), rows[i][j].get());
  }
  const auto start = std::chrono::steady_clock::now();
  fmpz_mat_snf(s, a);
  const double elapsed = seconds_since(start);
  if (diagonal != nullptr) {
    diagonal->assign(n, BigInt());
    for (slong i = 0; i < n; ++i) fmpz_get_mpz((*diagonal)[i].get_mutable(), fmpz_mat_entry(s, i, i));
  }
  fmpz_mat_clear(s);
  fmpz_mat_clear(a);
  return elapsed;
}

void smith_against_flint(benchmark::State& state, bool singular) {
  const size_t n = static_cast<size_t>(state.range(0));
  const Rows rows = random_square(n, singular, 17 + n);
  IntegerSmithRows ours = smith_form_integer(rows);
  std::vector<BigInt> theirs;
  flint_snf_seconds(rows, &theirs);
  for (size_t i = 0; i < n; ++i) {
    if (ours.d[i][i] != theirs[i]) contract_fail("smith_form_integer and fmpz_mat_snf disagree");
  }
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(smith_form_integer(rows));
    samples.push_back(seconds_since(start));
  }
  std::vector<double> flint;
  for (size_t i = 0; i < std::clamp<size_t>(samples.size(), 3, 25); ++i) flint.push_back(flint_snf_seconds(rows, nullptr));
  state.counters["x_flint"] = median(samples) / median(flint);
}

void smith_full_rank(benchmark::State& state) { smith_against_flint(state, false); }
void smith_rank_deficient(benchmark::State& state) { smith_against_flint(state, true); }
void flint_alone(benchmark::State& state, bool singular) {
  const Rows rows = random_square(static_cast<size_t>(state.range(0)), singular, 17 + state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(flint_snf_seconds(rows, nullptr));
}
void flint_full_rank(benchmark::State& state) { flint_alone(state, false); }
void flint_rank_deficient(benchmark::State& state) { flint_alone(state, true); }

BENCHMARK(smith_full_rank)->Arg(5)->Arg(10)->Arg(20)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(smith_rank_deficient)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(flint_full_rank)->Arg(5)->Arg(10)->Arg(20)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(flint_rank_deficient)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
