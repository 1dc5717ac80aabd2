/*
 * Instantiates the generic dense-polynomial algorithms for rational coefficients behind plain
 * functions. Apart from the constant one and evaluation, each function forwards its arguments,
 * with one shared constant field object, to a poly_ template. Nothing is kept between calls, and a
 * budget is passed on as received.
 */
#include "core/algebra/qpoly.hpp"

#include <utility>

namespace quorvane {

namespace {
constexpr RationalField kQ{};
}

QPoly qpoly_trim(QPoly p) { return poly_trim(kQ, std::move(p)); }
int64_t qpoly_degree(const QPoly& p) { return poly_degree(kQ, p); }
BigRat qpoly_coeff(const QPoly& p, int64_t i) { return poly_coeff(kQ, p, i); }
// Tests the degree, not the array length, so an untrimmed [0, 0] counts as zero too.
bool qpoly_is_zero(const QPoly& p) { return poly_degree(kQ, p) < 0; }
QPoly qpoly_one() { return QPoly{BigRat::from_i64(1)}; }
bool qpoly_eq(const QPoly& a, const QPoly& b) { return poly_eq(kQ, a, b); }

QPoly qpoly_add(const QPoly& a, const QPoly& b) { return poly_add(kQ, a, b); }
QPoly qpoly_sub(const QPoly& a, const QPoly& b) { return poly_sub(kQ, a, b); }
QPoly qpoly_neg(const QPoly& p) { return poly_neg(kQ, p); }
QPoly qpoly_mul(const QPoly& a, const QPoly& b) { return poly_mul(kQ, a, b); }
QPoly qpoly_scale(const QPoly& p, const BigRat& c) { return poly_scale(kQ, p, c); }
QPoly qpoly_pow(const QPoly& p, uint32_t n, Budget* budget) { return poly_pow(kQ, p, n, budget); }

QPolyDivRem qpoly_divrem(const QPoly& a, const QPoly& b) { return poly_divrem(kQ, a, b); }
// The division also produces the remainder, which is dropped; the quotient is moved out of the
// temporary to spare a copy.
QPoly qpoly_quo(const QPoly& a, const QPoly& b) { return std::move(poly_divrem(kQ, a, b).quotient); }
QPoly qpoly_rem(const QPoly& a, const QPoly& b) { return poly_rem(kQ, a, b); }
QPoly qpoly_gcd(const QPoly& a, const QPoly& b, Budget* budget) {
  // Dereferenced without a test, so this relies on the attempt yielding a value over Q, where
  // every nonzero leading coefficient is invertible.
  return std::move(*poly_try_gcd(kQ, a, b, budget));
}
QPoly qpoly_lcm(const QPoly& a, const QPoly& b, Budget* budget) {
  return std::move(*poly_try_lcm(kQ, a, b, budget));
}
QPolyXgcd qpoly_xgcd(const QPoly& a, const QPoly& b, Budget* budget) { return poly_xgcd(kQ, a, b, budget); }
std::optional<QPoly> qpoly_inv_mod(const QPoly& a, const QPoly& m, Budget* budget) {
  return poly_inv_mod(kQ, a, m, budget);
}
QPoly qpoly_monic(const QPoly& p) { return std::move(*poly_try_monic(kQ, p)); }

QPoly qpoly_derivative(const QPoly& p) { return poly_derivative(kQ, p); }
QPoly qpoly_integrate(const QPoly& p) { return poly_integrate(kQ, p); }
QPoly qpoly_compose_linear(const QPoly& p, const BigRat& alpha, const BigRat& beta) {
  return poly_compose_linear(kQ, p, alpha, beta);
}

BigRat qpoly_eval(const QPoly& p, const BigRat& v) {
  BigRat acc;
  // From the top coefficient down: [1, 2, 3] at 2 gives 3, 8, 17. Testing before decrementing
  // keeps the unsigned index from wrapping on an empty p.
  for (size_t i = p.size(); i-- > 0;) acc = acc * v + p[i];
  return acc;
}

}  // namespace quorvane
