// A polynomial held as x^shift · body: FLINT's term form times a pending
// monomial whose exponents may be negative. The conversion walks build sums
// and products in it, so a Horner chain (…((p·x + c)·y + d)·x …) costs a few
// terms per level, not a rewrite of every term.
//
// Contract:
// - The value is x^shift · body, shift signed (one entry per variable); every
//   term of a value that is a polynomial has shifted exponents ≥ 0.
// - A sum leaves the body unsorted (FlintMpoly::push_term) until a product,
//   a power or settled() needs it sorted; like terms combine then.
// - Multiplying by a single term moves the shift (and scales the body unless
//   the coefficient is 1); adding a smaller value appends its terms to the
//   larger's body, which is first multiplied by a monomial when a term would
//   land below exponent 0 (by at least the body's own degree, so a chain does
//   this a logarithmic number of times).
// - Products of several terms and powers settle their operands and use the
//   caller's checked FLINT arithmetic; settled() refuses an exponent above
//   the multivariate cap (check_exponent, size_caps.hpp).
#pragma once

#include <cstdint>
#include <vector>

#include "core/flint/mpoly.hpp"

namespace quorvane {

class ShiftedMpoly {
 public:
  explicit ShiftedMpoly(FlintMpoly body);

  // Terms held, like terms not yet combined counted each.
  size_t length() const noexcept { return body_.length(); }
  // Zero with nothing pending.
  bool is_zero() const noexcept { return body_.is_zero(); }
  // The value is the constant 1 (shift 0, body 1).
  bool is_one() const;
  const MpolyCtxRef& ctx() const noexcept { return body_.ctx(); }

  // this += other: the smaller body goes into the larger.
  void add(ShiftedMpoly&& other);
  // this *= other when one of them is a single term; false (nothing done)
  // otherwise.
  bool mul_by_term(ShiftedMpoly&& other);
  // this *= c.
  void scale(const FlintInteger& c);
  // The polynomial itself: sorted, like terms combined, shift applied.
  FlintMpoly settled() &&;

 private:
  void sort();
  // Multiplies the body by x^by (by ≥ 0) and lowers the shift to match.
  void rebase(const std::vector<int64_t>& by);

  FlintMpoly body_;
  std::vector<int64_t> shift_;
  bool sorted_ = true;
};

}  // namespace quorvane
