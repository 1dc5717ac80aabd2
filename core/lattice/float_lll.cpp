#include "core/lattice/float_lll.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/flint/arb.hpp"
#include "core/flint/companions.hpp"
#include "core/flint/integer.hpp"
#include "core/lattice/integral_lll.hpp"
#include "core/lattice/row_ops.hpp"

namespace quorvane {

namespace {

// Below this magnitude of mu the exact reduction rounds mu exactly (its
// 4096-bit rounding starts near 2^4000), so a ball's rounding is its.
constexpr slong kExactRoundingLog2 = 3990;

// The exact reduction keeps the run while its data stay within this many
// widths of the Gram entries.
constexpr slong kExactWidthFactor = 4;

constexpr slong kInitialPrecision = 64;

// One Arb ball, two Arb floats and one FLINT integer, scratch of the rounding
// test.
struct RoundingScratch {
  ArbValue shifted;
  ArfValue lo, hi;
  FlintInteger upper;
};

enum class Decision { Settled, Uncertain, OutOfRange };

class BallLll {
 public:
  BallLll(std::vector<FlintRow> rows, const BigRat& delta)
      : n_(rows.size()), m_(rows[0].size()), b_(std::move(rows)), gram_(n_ * (n_ + 1) / 2), mu_(n_ * n_),
        r_(n_ * n_), delta_(1), lovasz_(1) {
    slong bits = 0;
    for (size_t i = 0; i < n_; ++i) {
      for (size_t j = 0; j <= i; ++j) {
        fmpz* g = gram(i, j);
        for (size_t c = 0; c < m_; ++c) fmpz_addmul(g, b_[i][c].get(), b_[j][c].get());
        bits = std::max(bits, static_cast<slong>(fmpz_bits(g)));
      }
    }
    // A word of precision settles the decisions on bases of word-sized
    // entries, whatever their dimension; bases of nearly parallel rows lose
    // up to the Gram entries' width to cancellation and double their way
    // there. A tie at a half-integer or at the Lovász bound is never settled:
    // the cap bounds the work spent on one.
    precision_ = kInitialPrecision;
    cap_ = 16 * (bits + 64) + 4096;
    delta_num_ = fmpz_from_integer(delta.numerator());
    delta_den_ = fmpz_from_integer(delta.denominator());
    set_delta();
  }

  // Passes from `at` on; false when a decision stays uncertain, `at` then the
  // pass it was taken in (charged), whose reduction steps so far the exact
  // reduction's pass would take the same.
  bool run(LllPosition& at, uint64_t pass_limit, Budget* budget) {
    size_t k = at.k;
    uint64_t passes = at.passes;
    bool charged = at.charged;
    while (true) {
      if (passes == pass_limit) throw lll_aborted(pass_limit + 1);
      if (!charged) charge(budget, k + 1);
      charged = false;
      std::optional<bool> holds = pass(k);
      if (!holds) {
        at = {k, passes, true};
        return false;
      }
      if (*holds) {
        ++k;
      } else {
        swap_down(k);
        if (k > 1) --k;
      }
      ++passes;
      if (k >= n_) {
        at = {k, passes, false};
        return true;
      }
    }
  }

  uint32_t precision() const noexcept { return static_cast<uint32_t>(precision_); }
  std::vector<FlintRow>& rows() noexcept { return b_; }

 private:
  fmpz* gram(size_t i, size_t j) noexcept {
    if (i < j) std::swap(i, j);
    return gram_[i * (i + 1) / 2 + j].get_mutable();
  }
  arb_ptr mu(size_t i, size_t j) noexcept { return mu_.at(i * n_ + j); }
  arb_ptr r(size_t i, size_t j) noexcept { return r_.at(i * n_ + j); }

  void set_delta() {
    arb_set_fmpz(delta_.at(0), delta_num_.get());
    arb_div_fmpz(delta_.at(0), delta_.at(0), delta_den_.get(), precision_);
  }

  // r_ij = <b_i, b*_j> and mu_ij = r_ij / r_jj for j < i, and r_ii = B_i,
  // from the exact Gram row of b_i and the data of the rows before it.
  void compute_row(size_t i) {
    for (size_t j = 0; j < i; ++j) {
      arb_set_round_fmpz(r(i, j), gram(i, j), precision_);
      if (j > 0) arb_dot(r(i, j), r(i, j), 1, mu(j, 0), 1, r(i, 0), 1, static_cast<slong>(j), precision_);
      arb_div(mu(i, j), r(i, j), r(j, j), precision_);
    }
    arb_set_round_fmpz(r(i, i), gram(i, i), precision_);
    if (i > 0) arb_dot(r(i, i), r(i, i), 1, mu(i, 0), 1, r(i, 0), 1, static_cast<slong>(i), precision_);
  }

  // Rows 0 .. k-1 with data at the current precision.
  void prepare_rows(size_t k) {
    for (; valid_ < k; ++valid_) compute_row(valid_);
  }

  // Doubles the precision and drops the data; false past the cap.
  bool raise_precision() {
    if (2 * precision_ > cap_) return false;
    precision_ *= 2;
    valid_ = 0;
    set_delta();
    return true;
  }

  // The nearest integer to the exact mu (halves away from zero) in q_ when the
  // ball settles it as the exact reduction takes it.
  Decision nearest(arb_srcptr x) {
    if (!arb_is_finite(x) || mag_cmp_2exp_si(arb_radref(x), -2) >= 0) return Decision::Uncertain;
    if (arf_cmpabs_2exp_si(arb_midref(x), kExactRoundingLog2 - 1) >= 0) return Decision::OutOfRange;
    // Some half-integer h lies in the ball exactly when the integer h + 1/2
    // lies in the ball shifted by 1/2.
    arb_set_d(s_.shifted.get_mutable(), 0.5);
    arb_add(s_.shifted.get_mutable(), s_.shifted.get(), x, precision_);
    arb_get_lbound_arf(s_.lo.get_mutable(), s_.shifted.get(), precision_);
    arb_get_ubound_arf(s_.hi.get_mutable(), s_.shifted.get(), precision_);
    if (arf_is_int(s_.lo.get())) return Decision::Uncertain;
    arf_get_fmpz(q_.get_mutable(), s_.lo.get(), ARF_RND_FLOOR);
    arf_get_fmpz(s_.upper.get_mutable(), s_.hi.get(), ARF_RND_FLOOR);
    return fmpz_equal(q_.get(), s_.upper.get()) ? Decision::Settled : Decision::Uncertain;
  }

  // b_k -= q b_j, exactly in the rows and the Gram matrix, and in the balls
  // of mu_k (whose r_k are stale until the row is recomputed).
  void reduce_by(size_t k, size_t j) {
    const ReductionMultiple q(q_);
    FlintRow& bk = b_[k];
    const FlintRow& bj = b_[j];
    for (size_t c = 0; c < m_; ++c) {
      if (!fmpz_is_zero(bj[c].get())) q.submul(bk[c].get_mutable(), bj[c].get());
    }
    // |b_k - q b_j|^2 = G_kk - q (G_kj + (G_kj - q G_jj)).
    fmpz_set(t_.get_mutable(), gram(k, j));
    for (size_t i = 0; i < n_; ++i) {
      if (i != k) q.submul(gram(k, i), gram(j, i));
    }
    fmpz_add(t_.get_mutable(), t_.get(), gram(k, j));
    q.submul(gram(k, k), t_.get());
    for (size_t l = 0; l < j; ++l) arb_submul_fmpz(mu(k, l), mu(j, l), q_.get(), precision_);
    arb_sub_fmpz(mu(k, j), mu(k, j), q_.get(), precision_);
  }

  // One pass at k: size reduction, then the Lovász test; nothing when a
  // decision stays uncertain (the run is then handed over; the rows hold
  // the reduction steps taken, which the exact reduction's pass would take
  // the same).
  std::optional<bool> pass(size_t k) {
    prepare_rows(k);
    compute_row(k);
    bool fresh = true;
    for (size_t j = k; j-- > 0;) {
      const Decision decision = nearest(mu(k, j));
      if (decision == Decision::OutOfRange) return std::nullopt;
      if (decision == Decision::Uncertain) {
        if (fresh && !raise_precision()) return std::nullopt;
        prepare_rows(k);
        compute_row(k);
        fresh = true;
        ++j;  // the same j again
        continue;
      }
      if (fmpz_is_zero(q_.get())) continue;
      reduce_by(k, j);
      fresh = false;
    }
    // The test reads mu_{k,k-1}, kept up to date by the reduction steps, and
    // B_k, which they leave unchanged; row k is recomputed only when those
    // balls, widened by the steps, do not settle it.
    while (true) {
      // B_k + (mu^2 - delta) B_{k-1} >= 0, with mu = mu_{k,k-1}.
      arb_ptr test = lovasz_.at(0);
      arb_sqr(test, mu(k, k - 1), precision_);
      arb_sub(test, test, delta_.at(0), precision_);
      arb_mul(test, test, r(k - 1, k - 1), precision_);
      arb_add(test, test, r(k, k), precision_);
      if (arb_is_positive(test)) return true;
      if (arb_is_negative(test)) return false;
      if (arb_is_zero(test)) return true;
      if (fresh) {
        if (!raise_precision()) return std::nullopt;
        prepare_rows(k);
      }
      compute_row(k);
      fresh = true;
    }
  }

  // Exchanges rows k-1 and k; the data of rows k-1 on are recomputed when
  // next needed.
  void swap_down(size_t k) {
    std::swap(b_[k], b_[k - 1]);
    for (size_t l = 0; l + 1 < k; ++l) fmpz_swap(gram(k, l), gram(k - 1, l));
    for (size_t i = k + 1; i < n_; ++i) fmpz_swap(gram(i, k), gram(i, k - 1));
    fmpz_swap(gram(k, k), gram(k - 1, k - 1));
    valid_ = std::min(valid_, k - 1);
  }

  size_t n_, m_;
  std::vector<FlintRow> b_;
  std::vector<FlintInteger> gram_;  // the lower triangle with the diagonal, row by row
  ArbVector mu_, r_;                // n x n, row by row; rows below valid_ current
  ArbVector delta_, lovasz_;
  size_t valid_ = 0;
  slong precision_ = 0, cap_ = 0;
  FlintInteger delta_num_, delta_den_;
  FlintInteger q_, t_;
  RoundingScratch s_;
};

}  // namespace

uint64_t reduce_lll_ball_decisions(LatticeBasis& rows, const BigRat& delta, uint64_t pass_limit, Budget* budget,
                                   BallLllStats* stats, bool balls_from_start) {
  std::vector<FlintRow> b = flint_rows(rows);
  if (!flint_rows_independent(b)) throw lll_aborted(0);
  BallLllStats local;
  BallLllStats& s = stats != nullptr ? *stats : local;
  s = BallLllStats{};
  LllPosition at;
  if (!balls_from_start) {
    // The exact data of a row are about as wide as the Gram entries when the
    // rows are nearly parallel (knapsack-type bases), and grow by that width
    // with each row when they are not. Past a few Gram widths computing them
    // costs more than a ball run recomputing each row on each pass.
    slong entry_bits = 0;
    for (const FlintRow& row : b) {
      for (const FlintInteger& v : row) entry_bits = std::max(entry_bits, static_cast<slong>(fmpz_bits(v.get())));
    }
    const slong gram_bits = 2 * entry_bits + static_cast<slong>(FLINT_BIT_COUNT(b[0].size()));
    if (run_integral_lll(b, at, delta, pass_limit, budget, kExactWidthFactor * gram_bits)) {
      write_flint_rows(b, rows);
      return at.passes;
    }
  }
  s.balls_from_pass = at.passes;
  BallLll lll(std::move(b), delta);
  const bool finished = lll.run(at, pass_limit, budget);
  s.final_precision = lll.precision();
  b = std::move(lll.rows());
  if (!finished) {
    s.handed_over = true;
    s.handover_pass = at.passes;
    run_integral_lll(b, at, delta, pass_limit, budget, 0);
  }
  write_flint_rows(b, rows);
  return at.passes;
}

}  // namespace quorvane
