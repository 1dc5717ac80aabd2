/*
 * Keeps a multivariate polynomial as a body times a pending monomial, so that sums and single-term
 * products touch few terms. A sum brings both values to a common shift and appends the shorter
 * body to the longer; a product by one term mostly edits the shift. Work stays pending meanwhile:
 * uncombined terms behind sorted_, exponents in shift_. settled() ends the chain by sorting,
 * checking exponents and applying the shift, and it consumes the object.
 */
#include "core/poly/shifted_mpoly.hpp"

#include <algorithm>
#include <utility>

#include "core/algebra/size_caps.hpp"
#include "core/base/bignum.hpp"
#include "core/flint/integer.hpp"

namespace quorvane {

namespace {

// a + b, or the exponent cap's refusal when the sum leaves 64 bits.
int64_t checked_sum(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) check_exponent(UINT64_MAX);
  return out;
}

}  // namespace

// body_ is declared before shift_, so nvars() reads the member already filled, not the moved-from
// argument.
ShiftedMpoly::ShiftedMpoly(FlintMpoly body) : body_(std::move(body)), shift_(body_.nvars(), 0) {}

bool ShiftedMpoly::is_one() const {
  return length() == 1 && std::all_of(shift_.begin(), shift_.end(), [](int64_t s) { return s == 0; }) &&
         body_.is_constant() && body_.term_coeff(0) == 1;
}

void ShiftedMpoly::sort() {
  if (sorted_) return;
  body_.finish_terms();
  sorted_ = true;
}

void ShiftedMpoly::rebase(const std::vector<int64_t>& by) {
  FlintMpoly moved(body_.ctx());
  moved.append_shifted(body_, by.data());  // a monomial factor keeps the order
  body_ = std::move(moved);
  for (size_t k = 0; k < shift_.size(); ++k) shift_[k] -= by[k];
}

void ShiftedMpoly::add(ShiftedMpoly&& other) {
  if (other.length() == 0) return;
  if (other.length() > length()) std::swap(*this, other);
  const size_t n = shift_.size();
  std::vector<int64_t> delta(n);
  // delta restates other's exponents against this shift. With shift 3 here and 1 in other, delta
  // is -2; a term of exponent 0 there would land at -2, so need is 2. If the body's top exponent
  // is 5, need grows to 5, the shift drops to -2 and delta becomes 3.
  for (size_t k = 0; k < n; ++k) delta[k] = checked_sum(other.shift_[k], -shift_[k]);
  std::vector<uint64_t> lo, hi;
  other.body_.exponent_range(lo, hi);
  std::vector<int64_t> need(n, 0);
  bool rebase_needed = false;
  for (size_t k = 0; k < n; ++k) {
    const int64_t least = checked_sum(static_cast<int64_t>(lo[k]), delta[k]);
    if (least < 0) {
      need[k] = -least;
      rebase_needed = true;
    }
  }
  if (rebase_needed) {
    // Room for at least the body's own degree more: the next terms of a
    // chain fit without another rebase until the body has doubled.
    std::vector<uint64_t> own_lo, own_hi;
    body_.exponent_range(own_lo, own_hi);
    for (size_t k = 0; k < n; ++k) {
      if (need[k] > 0) need[k] = std::max(need[k], static_cast<int64_t>(own_hi[k]));
      delta[k] = checked_sum(delta[k], need[k]);
    }
    rebase(need);
  }
  body_.append_shifted(other.body_, delta.data());
  // Appended terms may be out of order or repeat a monomial already held.
  sorted_ = false;
}

bool ShiftedMpoly::mul_by_term(ShiftedMpoly&& other) {
  if (length() == 0) return true;
  if (other.length() == 0) {
    *this = std::move(other);
    return true;
  }
  if (other.length() != 1) {
    if (length() != 1) return false;
    std::swap(*this, other);
  }
  std::vector<uint64_t> exps;
  other.body_.term_exponents(0, exps);
  for (size_t k = 0; k < shift_.size(); ++k) {
    // Tested before the cast, since a larger value would not fit int64_t.
    if (exps[k] > uint64_t(INT64_MAX)) check_exponent(exps[k]);
    shift_[k] = checked_sum(checked_sum(shift_[k], other.shift_[k]), static_cast<int64_t>(exps[k]));
  }
  const BigInt c = other.body_.term_coeff(0);
  if (c != 1) scale(fmpz_from_integer(c));
  return true;
}

void ShiftedMpoly::scale(const FlintInteger& c) {
  sort();
  body_ = body_.scalar_mul(c);
}

FlintMpoly ShiftedMpoly::settled() && {
  sort();
  if (std::all_of(shift_.begin(), shift_.end(), [](int64_t s) { return s == 0; })) return std::move(body_);
  std::vector<uint64_t> lo, hi;
  body_.exponent_range(lo, hi);
  for (size_t k = 0; k < shift_.size(); ++k) {
    // The highest exponent of each variable is enough to test; an empty body has none.
    if (body_.length() != 0) check_exponent(static_cast<uint64_t>(checked_sum(static_cast<int64_t>(hi[k]), shift_[k])));
  }
  FlintMpoly out(body_.ctx());
  out.append_shifted(body_, shift_.data());
  return out;
}

}  // namespace quorvane
