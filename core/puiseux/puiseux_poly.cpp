/*
 * Fixes the field of the generic Puiseux polynomial templates to the rationals, so callers pass no
 * field object; apart from picking out the terms at x = 0, each function only forwards.
 */
#include "core/puiseux/puiseux_poly.hpp"

namespace quorvane {

namespace {
constexpr RationalField kQ{};
}

PuiseuxPoly shift_y(const PuiseuxPoly& f, const BigRat& c) {
  if (c.is_zero()) return f;
  return expand_substitution(kQ, f, BigRat(), c);
}

PuiseuxPoly puiseux_substitute(const PuiseuxPoly& f, const BigRat& s, const BigRat& c) {
  return substitute_branch(kQ, f, s, c);
}

PuiseuxPoly strip_x_power(PuiseuxPoly f) {
  f.strip_x_power();
  return f;
}

QPoly dense_coefficients(const std::map<uint32_t, BigRat>& coefficients) { return dense_polynomial(kQ, coefficients); }

QPoly y_polynomial_at_zero(const PuiseuxPoly& f) {
  std::map<uint32_t, BigRat> at_zero;
  for (size_t i = 0; i < f.size(); ++i) {
    const SupportPoint& k = f.keys()[i];
    // Keys are unique, so each y-degree occurs once here: 3 + x·y + 2y² gives {0: 3, 2: 2}, then
    // the dense list 3, 0, 2.
    if (k.x_exponent.is_zero()) at_zero.emplace(k.y_degree, f.coefficients()[i]);
  }
  return dense_coefficients(at_zero);
}

}  // namespace quorvane
