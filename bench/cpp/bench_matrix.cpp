// The determinant and inverse of a Matrix of rational entries against
// FLINT's fmpq_mat_det and fmpq_mat_inv called directly, in the same
// process, on random n×n matrices of p/q (|p| <= 99, 1 <= q <= 9). Our side
// starts and ends with pool expressions: the reading of the entries, the
// conversion and the interning of the answer are part of its time. Each run
// reports of_flint, FLINT's median time over ours (the target is at least
// 0.5), after checking that the two answers agree entry by entry.
#include <benchmark/benchmark.h>

#include <flint/fmpq.h>
#include <flint/fmpq_mat.h>

#include <chrono>
#include <random>
#include <vector>

#include "bench/cpp/peer_timing.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/pool.hpp"
#include "core/matrix/matrix.hpp"
#include "core/matrix/rational_grid.hpp"

namespace quorvane {
namespace {

using bench::median;
using bench::seconds_since;

RationalGrid random_grid(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  RationalGrid g(n);
  for (auto& row : g) {
    for (size_t j = 0; j < n; ++j) {
      row.emplace_back(BigInt(static_cast<int64_t>(rng() % 199) - 99), BigInt(static_cast<int64_t>(rng() % 9) + 1));
    }
  }
  return g;
}

// The peer as a FLINT user calls it: the matrix built once, then timed calls.
class FlintSide {
 public:
  explicit FlintSide(const RationalGrid& g) : n_(static_cast<slong>(g.size())) {
    fmpq_mat_init(a_, n_, n_);
    fmpq_mat_init(inv_, n_, n_);
    fmpq_init(det_);
    for (slong i = 0; i < n_; ++i) {
      for (slong j = 0; j < n_; ++j) fmpq_set_mpq(fmpq_mat_entry(a_, i, j), g[i][j].get());
    }
  }
  ~FlintSide() {
    fmpq_clear(det_);
    fmpq_mat_clear(inv_);
    fmpq_mat_clear(a_);
  }
  FlintSide(const FlintSide&) = delete;
  FlintSide& operator=(const FlintSide&) = delete;

  double det_seconds() {
    const auto start = std::chrono::steady_clock::now();
    fmpq_mat_det(det_, a_);
    return seconds_since(start);
  }
  double inv_seconds() {
    const auto start = std::chrono::steady_clock::now();
    if (!fmpq_mat_inv(inv_, a_)) contract_fail("fmpq_mat_inv: singular");
    return seconds_since(start);
  }
  BigRat value(const fmpq_t q) const {
    BigRat out;
    fmpq_get_mpq(out.get_mutable(), q);
    return out;
  }
  BigRat det() const { return value(det_); }
  BigRat inv(slong i, slong j) const { return value(fmpq_mat_entry(inv_, i, j)); }

 private:
  slong n_;
  fmpq_mat_t a_;
  fmpq_mat_t inv_;
  fmpq_t det_;
};

template <class Ours, class Theirs>
void time_pair(benchmark::State& state, Ours ours, Theirs theirs) {
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ours();
    samples.push_back(seconds_since(start));
  }
  std::vector<double> flint;
  for (size_t i = 0; i < std::max<size_t>(samples.size(), 5); ++i) flint.push_back(theirs());
  state.counters["of_flint"] = median(flint) / median(samples);
}

// The n×n input of a run as a Matrix of the pool and as FLINT's matrix.
struct Input {
  explicit Input(const benchmark::State& state)
      : n(static_cast<size_t>(state.range(0))), grid(random_grid(n, 2026 + n)), m(grid_to_matrix(grid, pool)),
        flint(grid) {}
  size_t n;
  RationalGrid grid;
  ExprPool pool;
  Matrix m;
  FlintSide flint;
};

void rational_det(benchmark::State& state) {
  Input in(state);
  in.flint.det_seconds();
  if (entry_to_rational(Matrix::det(in.m, in.pool), in.pool) != in.flint.det()) {
    contract_fail("det differs from fmpq_mat_det");
  }
  time_pair(state, [&] { benchmark::DoNotOptimize(Matrix::det(in.m, in.pool)); }, [&] { return in.flint.det_seconds(); });
}

void rational_inverse(benchmark::State& state) {
  Input in(state);
  in.flint.inv_seconds();
  const Matrix inv = Matrix::inverse(in.m, in.pool);
  for (size_t i = 0; i < in.n; ++i) {
    for (size_t j = 0; j < in.n; ++j) {
      if (entry_to_rational(inv.at(i, j), in.pool) != in.flint.inv(static_cast<slong>(i), static_cast<slong>(j))) {
        contract_fail("inverse differs from fmpq_mat_inv");
      }
    }
  }
  time_pair(state, [&] { benchmark::DoNotOptimize(Matrix::inverse(in.m, in.pool)); },
            [&] { return in.flint.inv_seconds(); });
}

BENCHMARK(rational_det)->Arg(10)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(rational_inverse)->Arg(10)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
