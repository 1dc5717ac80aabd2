#include "core/lattice/integral_lll.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/flint/mat.hpp"
#include "core/lattice/row_ops.hpp"
#include "core/base/contract.hpp"

namespace quorvane {

namespace {

// Below this many bits of quotient a 4096-bit float of num/den cannot move the
// rounding past the exact one: it can only land on a half-integer the exact
// value lies next to, and the step that follows undoes that. The end state of
// the size reduction is the same, so the exact rounding is taken directly.
constexpr slong kExactRoundingBits = 4000;
constexpr mpfr_prec_t kRoundingPrecision = 4096;

// A non-negative integer as m 2^e with m in [1/2, 1) (or 0), within a
// relative 2^-52 (FLINT converts within one unit in the last place). Products
// and sums of a few such values stay within a relative 2^-48, far inside the
// margin compare() leaves.
struct Magnitude {
  double mantissa = 0;
  slong exponent = 0;

  static Magnitude of(const fmpz* x) {
    Magnitude r;
    r.mantissa = std::fabs(fmpz_get_d_2exp(&r.exponent, x));
    return r;
  }
  static Magnitude normalised(double m, slong e) {
    int shift = 0;
    const double f = std::frexp(m, &shift);
    return {f, f == 0 ? 0 : e + shift};
  }
  Magnitude times(const Magnitude& o) const { return normalised(mantissa * o.mantissa, exponent + o.exponent); }
  Magnitude plus(const Magnitude& o) const {
    if (o.mantissa == 0) return *this;
    if (mantissa == 0) return o;
    const Magnitude& big = exponent >= o.exponent ? *this : o;
    const Magnitude& small = exponent >= o.exponent ? o : *this;
    const slong gap = big.exponent - small.exponent;
    if (gap > 100) return big;  // the smaller term is below 2^-99 of the sum
    return normalised(big.mantissa + std::ldexp(small.mantissa, static_cast<int>(-gap)), big.exponent);
  }
  // +1 when a > b and -1 when a < b for certain (they differ by more than a
  // relative 2^-40), else 0. Both positive.
  static int compare(const Magnitude& a, const Magnitude& b) {
    if (a.exponent > b.exponent + 1) return 1;
    if (b.exponent > a.exponent + 1) return -1;
    const double ratio = std::ldexp(a.mantissa / b.mantissa, static_cast<int>(a.exponent - b.exponent));
    constexpr double kMargin = 0x1p-40;
    if (ratio > 1 + kMargin) return 1;
    if (ratio < 1 - kMargin) return -1;
    return 0;
  }
};

class IntegralLll {
 public:
  IntegralLll(std::vector<FlintRow> rows, const BigRat& delta)
      : n_(rows.size()), m_(rows[0].size()), b_(std::move(rows)), d_(n_ + 1), lambda_(n_ * (n_ - 1) / 2) {
    delta_num_ = fmpz_from_integer(delta.numerator());
    delta_den_ = fmpz_from_integer(delta.denominator());
    delta_num_magnitude_ = Magnitude::of(delta_num_.get());
    delta_den_magnitude_ = Magnitude::of(delta_den_.get());
  }

  // Passes from `at` on; false when it stops at the start of a pass (charged)
  // because the data of a newly reached row are wider than width_limit bits
  // (0: no limit), `at` then where it stopped.
  bool run(LllPosition& at, uint64_t pass_limit, Budget* budget, slong width_limit) {
    size_t k = at.k;
    uint64_t passes = at.passes;
    bool charged = at.charged;
    fmpz_one(d_[0].get_mutable());
    for (size_t i = 0; i < k; ++i) add_row_data(i);
    size_t known = k - 1;  // rows 0 .. known have their data
    while (true) {
      if (passes == pass_limit) throw lll_aborted(pass_limit + 1);
      // A pass works on rows 0 .. k: charged by its row count.
      if (!charged) charge(budget, k + 1);
      charged = false;
      if (k > known) {
        known = k;
        add_row_data(k);
        if (width_limit > 0 && static_cast<slong>(fmpz_bits(d(k + 1))) > width_limit) {
          at = {k, passes, true};
          return false;
        }
      }
      size_reduce(k);
      if (lovasz_holds(k)) {
        ++k;
      } else {
        swap_down(k, known);
        if (k > 1) --k;
      }
      ++passes;
      if (k >= n_) {
        at = {k, passes, false};
        return true;
      }
    }
  }

  std::vector<FlintRow>& rows() noexcept { return b_; }

 private:
  FlintInteger& lambda(size_t i, size_t j) noexcept { return lambda_[i * (i - 1) / 2 + j]; }
  fmpz* lam(size_t i, size_t j) noexcept { return lambda(i, j).get_mutable(); }
  fmpz* d(size_t i) noexcept { return d_[i].get_mutable(); }

  // d_{k+1} and lambda_kj (j < k) of row k from the rows before it, which
  // have theirs: fraction-free elimination, each quotient exact.
  void add_row_data(size_t k) {
    for (size_t j = 0; j <= k; ++j) {
      fmpz* u = j < k ? lam(k, j) : d(k + 1);
      fmpz_zero(u);
      for (size_t c = 0; c < m_; ++c) fmpz_addmul(u, b_[k][c].get(), b_[j][c].get());
      for (size_t i = 0; i < j; ++i) {
        fmpz_mul(t1_.get_mutable(), d(i + 1), u);
        fmpz_submul(t1_.get_mutable(), lam(k, i), lam(j, i));
        fmpz_divexact(u, t1_.get(), d(i));
      }
    }
  }

  void size_reduce(size_t k) {
    FlintRow& bk = b_[k];
    for (size_t j = k; j-- > 0;) {
      // |mu_kj| > 1/2, i.e. 2 |lambda_kj| > d_{j+1}.
      while (fmpz_cmp2abs(d(j + 1), lam(k, j)) < 0) {
        nearest_integer_for_reduction(lambda(k, j), d_[j + 1], q_);
        const ReductionMultiple q(q_);
        const FlintRow& bj = b_[j];
        for (size_t c = 0; c < m_; ++c) {
          if (!fmpz_is_zero(bj[c].get())) q.submul(bk[c].get_mutable(), bj[c].get());
        }
        q.submul(lam(k, j), d(j + 1));
        for (size_t l = 0; l < j; ++l) q.submul(lam(k, l), lam(j, l));
      }
    }
  }

  // den(delta) (d_{k+1} d_{k-1} + lambda_{k,k-1}^2) >= num(delta) d_k^2,
  // settled by approximations when the two sides differ by more than their
  // error. The left factor stays in cross_ whenever the condition fails: the
  // swap needs it, as d_k times the new d_k.
  bool lovasz_holds(size_t k) {
    const fmpz* l = lam(k, k - 1);
    const Magnitude lambda = Magnitude::of(l);
    const Magnitude left = Magnitude::of(d(k + 1))
                               .times(Magnitude::of(d(k - 1)))
                               .plus(lambda.times(lambda))
                               .times(delta_den_magnitude_);
    const Magnitude dk = Magnitude::of(d(k));
    const int settled = Magnitude::compare(left, dk.times(dk).times(delta_num_magnitude_));
    if (settled > 0) return true;
    fmpz_mul(cross_.get_mutable(), d(k + 1), d(k - 1));
    fmpz_addmul(cross_.get_mutable(), l, l);
    if (settled < 0) return false;
    fmpz_mul(t1_.get_mutable(), cross_.get(), delta_den_.get());
    fmpz_mul(t2_.get_mutable(), d(k), d(k));
    fmpz_mul(t2_.get_mutable(), t2_.get(), delta_num_.get());
    return fmpz_cmp(t1_.get(), t2_.get()) >= 0;
  }

  // Exchanges rows k-1 and k and updates d_k and the lambdas it touches, in
  // the rows up to `known` (the later ones get theirs on arrival).
  void swap_down(size_t k, size_t known) {
    std::swap(b_[k], b_[k - 1]);
    for (size_t l = 0; l + 1 < k; ++l) fmpz_swap(lam(k, l), lam(k - 1, l));
    const fmpz* l = lam(k, k - 1);  // unchanged by the exchange
    for (size_t i = k + 1; i <= known; ++i) {
      fmpz* lower = lam(i, k - 1);
      fmpz* upper = lam(i, k);
      // lambda_{i,k-1} = (d_{k-1} lambda_ik + lambda lambda_{i,k-1}) / d_k
      fmpz_mul(t1_.get_mutable(), d(k - 1), upper);
      fmpz_addmul(t1_.get_mutable(), l, lower);
      // lambda_ik = (d_{k+1} lambda_{i,k-1} - lambda lambda_ik) / d_k
      fmpz_mul(t2_.get_mutable(), d(k + 1), lower);
      fmpz_submul(t2_.get_mutable(), l, upper);
      fmpz_divexact(lower, t1_.get(), d(k));
      fmpz_divexact(upper, t2_.get(), d(k));
    }
    fmpz_divexact(t1_.get_mutable(), cross_.get(), d(k));
    fmpz_swap(d(k), t1_.get_mutable());
  }

  size_t n_, m_;
  std::vector<FlintRow> b_;
  std::vector<FlintInteger> d_;       // d_0 = 1, d_{i+1} = Gram determinant of b_0 .. b_i
  std::vector<FlintInteger> lambda_;  // the strict lower triangle, row by row
  FlintInteger delta_num_, delta_den_;
  Magnitude delta_num_magnitude_, delta_den_magnitude_;
  FlintInteger q_, t1_, t2_, cross_;  // scratch, reused across passes
};

}  // namespace

LatticeError lll_aborted(uint64_t passes) {
  return LatticeError(LatticeErrorKind::Aborted, "LLL reduction aborted after " + std::to_string(passes) +
                                                     " swaps (degenerate span or oversized basis)");
}

void nearest_integer_for_reduction(const FlintInteger& num, const FlintInteger& den, FlintInteger& out) {
  if (den.sign() <= 0) contract_fail("nearest_integer_for_reduction: the denominator must be positive");
  const fmpz a = *num.get(), b = *den.get();
  if (!COEFF_IS_MPZ(a) && !COEFF_IS_MPZ(b)) {
    // Both below 2^62 in magnitude: 2 |a| + b fits a word.
    const ulong magnitude = static_cast<ulong>(a < 0 ? -a : a);
    const ulong rounded = (2 * magnitude + static_cast<ulong>(b)) / (2 * static_cast<ulong>(b));
    fmpz_set_si(out.get_mutable(), a < 0 ? -static_cast<slong>(rounded) : static_cast<slong>(rounded));
    return;
  }
  if (fmpz_bits(num.get()) < fmpz_bits(den.get()) + kExactRoundingBits) {
    // sign(num) * floor((2|num| + den) / (2 den)), the floor taken in two steps.
    fmpz_abs(out.get_mutable(), num.get());
    fmpz_mul_2exp(out.get_mutable(), out.get(), 1);
    fmpz_add(out.get_mutable(), out.get(), den.get());
    fmpz_fdiv_q(out.get_mutable(), out.get(), den.get());
    fmpz_fdiv_q_2exp(out.get_mutable(), out.get(), 1);
    if (fmpz_sgn(num.get()) < 0) fmpz_neg(out.get_mutable(), out.get());
    return;
  }
  const BigRat ratio(integer_from_fmpz(num), integer_from_fmpz(den));
  out = fmpz_from_integer(BigFloat::from_rational(ratio, kRoundingPrecision).to_integer_round_half_away());
}

std::vector<FlintRow> flint_rows(const LatticeBasis& rows) {
  std::vector<FlintRow> out(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    out[i].reserve(rows[i].size());
    for (const BigInt& v : rows[i]) out[i].push_back(fmpz_from_integer(v));
  }
  return out;
}

void write_flint_rows(const std::vector<FlintRow>& from, LatticeBasis& rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t c = 0; c < rows[i].size(); ++c) rows[i][c] = integer_from_fmpz(from[i][c].get());
  }
}

// Over Q, by the rank modulo a word prime when that settles it. Independent
// rows keep every d_i positive, so no division in the reduction is by zero.
bool flint_rows_independent(const std::vector<FlintRow>& rows) {
  FlintMat m(rows.size(), rows[0].size());
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t c = 0; c < rows[i].size(); ++c) m.set_entry(i, c, rows[i][c]);
  }
  return m.rows_independent();
}

bool run_integral_lll(std::vector<FlintRow>& rows, LllPosition& at, const BigRat& delta, uint64_t pass_limit,
                      Budget* budget, slong width_limit) {
  IntegralLll lll(std::move(rows), delta);
  bool finished = false;
  try {
    finished = lll.run(at, pass_limit, budget, width_limit);
  } catch (...) {
    rows = std::move(lll.rows());
    throw;
  }
  rows = std::move(lll.rows());
  return finished;
}

uint64_t reduce_integral_lll(LatticeBasis& rows, const BigRat& delta, uint64_t pass_limit, Budget* budget) {
  std::vector<FlintRow> b = flint_rows(rows);
  if (!flint_rows_independent(b)) throw lll_aborted(0);
  LllPosition at;
  run_integral_lll(b, at, delta, pass_limit, budget, 0);
  write_flint_rows(b, rows);
  return at.passes;
}

}  // namespace quorvane
