// RootInterval: an isolating interval of one real root of an integer
// polynomial, with exact rational endpoints.
//
// Contract: lo <= hi; lo == hi exactly when the root is that rational (the
// isolation's one exception, past its factorisation's size caps, is told in
// real_roots.hpp); for
// lo < hi the open interval (lo, hi) holds exactly one root of the polynomial's
// squarefree part. Intervals of one isolation never share an interior point;
// neighbours may share an endpoint, but an end of a non-exact interval is
// never a root, so the closed interval [lo, hi] holds exactly one root.
#pragma once

#include <string>
#include <utility>

#include "core/base/bignum.hpp"

namespace quorvane {

struct RootInterval {
  BigRat lo;
  BigRat hi;

  bool is_exact() const noexcept { return lo == hi; }
  BigRat width() const { return hi - lo; }
  // GMP's rational-to-double conversion (truncation toward zero).
  double lo_f64() const noexcept { return lo.to_double(); }
  double hi_f64() const noexcept { return hi.to_double(); }
  // (numerator, denominator) in decimal; the denominator is positive.
  static std::pair<std::string, std::string> exact_text(const BigRat& q);
  // "[lo, hi]" with each end "n" or "n/d".
  std::string to_string() const;
};

}  // namespace quorvane
