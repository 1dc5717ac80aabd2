#include "core/lattice/integral_lll.hpp"

#include <string>
#include <utility>

#include "core/lattice/gram_schmidt.hpp"

namespace quorvane {

namespace {

// Below this many bits of quotient a 4096-bit float of num/den cannot move the
// rounding past the exact one: it can only land on a half-integer the exact
// value lies next to, and the step that follows undoes that. The end state of
// the size reduction is the same, so the exact rounding is taken directly.
constexpr size_t kExactRoundingBits = 4000;
constexpr mpfr_prec_t kRoundingPrecision = 4096;

class IntegralLll {
 public:
  IntegralLll(LatticeBasis& rows, const BigRat& delta)
      : rows_(rows), n_(rows.size()), gs_(integral_gram_schmidt(rows)), delta_(delta) {}

  bool independent() const noexcept { return gs_.rank == n_; }

  void run(uint64_t pass_limit) {
    size_t k = 1;
    uint64_t passes = 0;
    while (true) {
      if (passes == pass_limit) throw lll_aborted(pass_limit + 1);
      size_reduce(k);
      if (gs_.lovasz_holds(k, delta_, t1_, t2_)) {
        ++k;
      } else {
        swap_down(k);
        if (k > 1) --k;
      }
      ++passes;
      if (k >= n_) return;
    }
  }

 private:
  void size_reduce(size_t k) {
    LatticeRow& bk = rows_[k];
    for (size_t jj = k; jj-- > 0;) {
      while (gs_.exceeds_half(k, jj, t1_)) {
        nearest_integer_for_reduction(gs_.lam(k, jj), gs_.d[jj + 1], q_);
        const LatticeRow& bj = rows_[jj];
        for (size_t c = 0; c < bk.size(); ++c) mpz_submul(bk[c].get_mutable(), q_.get(), bj[c].get());
        mpz_submul(gs_.lam(k, jj).get_mutable(), q_.get(), gs_.d[jj + 1].get());
        for (size_t l = 0; l < jj; ++l) mpz_submul(gs_.lam(k, l).get_mutable(), q_.get(), gs_.lam(jj, l).get());
      }
    }
  }

  // Exchanges rows k-1 and k and updates d_k and the lambdas it touches.
  void swap_down(size_t k) {
    std::swap(rows_[k], rows_[k - 1]);
    for (size_t l = 0; l + 1 < k; ++l) mpz_swap(gs_.lam(k, l).get_mutable(), gs_.lam(k - 1, l).get_mutable());
    const BigInt& lambda = gs_.lam(k, k - 1);
    // New d_k = (d_{k-1} d_{k+1} + lambda^2) / d_k, exact.
    mpz_mul(new_d_.get_mutable(), gs_.d[k - 1].get(), gs_.d[k + 1].get());
    mpz_addmul(new_d_.get_mutable(), lambda.get(), lambda.get());
    mpz_divexact(new_d_.get_mutable(), new_d_.get(), gs_.d[k].get());
    for (size_t i = k + 1; i < n_; ++i) {
      BigInt& upper = gs_.lam(i, k);
      BigInt& lower = gs_.lam(i, k - 1);
      mpz_set(t1_.get_mutable(), upper.get());  // the old lambda_ik
      // lambda_ik = (d_{k+1} lambda_{i,k-1} - lambda t) / d_k
      mpz_mul(upper.get_mutable(), gs_.d[k + 1].get(), lower.get());
      mpz_submul(upper.get_mutable(), lambda.get(), t1_.get());
      mpz_divexact(upper.get_mutable(), upper.get(), gs_.d[k].get());
      // lambda_{i,k-1} = (new d_k * t + lambda * lambda_ik) / d_{k+1}
      mpz_mul(lower.get_mutable(), new_d_.get(), t1_.get());
      mpz_addmul(lower.get_mutable(), lambda.get(), upper.get());
      mpz_divexact(lower.get_mutable(), lower.get(), gs_.d[k + 1].get());
    }
    mpz_swap(gs_.d[k].get_mutable(), new_d_.get_mutable());
  }

  LatticeBasis& rows_;
  size_t n_;
  IntegralGramSchmidt gs_;
  const BigRat& delta_;
  BigInt t1_, t2_, q_, new_d_;  // scratch, reused across passes
};

}  // namespace

LatticeError lll_aborted(uint64_t passes) {
  return LatticeError(LatticeErrorKind::Aborted, "LLL reduction aborted after " + std::to_string(passes) +
                                                     " swaps (degenerate span or oversized basis)");
}

void nearest_integer_for_reduction(const BigInt& num, const BigInt& den, BigInt& out) {
  const size_t num_bits = num.bit_length(), den_bits = den.bit_length();
  if (num_bits < den_bits + kExactRoundingBits) {
    // sign(num) * floor((2|num| + den) / (2 den)), the floor taken in two steps.
    mpz_mul_2exp(out.get_mutable(), num.get(), 1);
    mpz_abs(out.get_mutable(), out.get());
    mpz_add(out.get_mutable(), out.get(), den.get());
    mpz_fdiv_q(out.get_mutable(), out.get(), den.get());
    mpz_fdiv_q_2exp(out.get_mutable(), out.get(), 1);
    if (num.sign() < 0) mpz_neg(out.get_mutable(), out.get());
    return;
  }
  BigRat ratio(num, den);
  BigFloat f(kRoundingPrecision);
  mpfr_set_q(f.get_mutable(), ratio.get(), MPFR_RNDN);
  mpfr_round(f.get_mutable(), f.get());  // halves away from zero
  mpfr_get_z(out.get_mutable(), f.get(), MPFR_RNDN);
}

void reduce_integral_lll(LatticeBasis& rows, const BigRat& delta, uint64_t pass_limit) {
  IntegralLll lll(rows, delta);
  if (!lll.independent()) throw lll_aborted(0);
  lll.run(pass_limit);
}

}  // namespace quorvane
