// Dense polynomials over Q (QPoly): the one Q[x] of the system, the working
// polynomials of the Risch layer, the integrators and the number fields, and
// under the RatUniPoly face (core/algebra/rat_uni_poly.hpp) those of the
// polynomial matrices. The dense algorithms with the rational field.
//
// Contract: as core/algebra/dense_poly.hpp with F = RationalField; arguments are
// read-only and may carry trailing zeros, results are canonical. A zero
// divisor is a ContractViolation "division by the zero polynomial"; qpoly_pow
// refuses results beyond the caps (LimitExceeded). The Euclidean algorithms
// and the power take an optional Budget (dense_poly.hpp says what it is
// charged for).
#pragma once

#include <cstdint>
#include <optional>

#include "core/algebra/rational_field.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

using QPolyDivRem = PolyDivRem<RationalField>;
using QPolyXgcd = PolyXgcd<RationalField>;

QPoly qpoly_trim(QPoly p);
int64_t qpoly_degree(const QPoly& p);
// A copy of p[i]; zero for i < 0 or beyond the array.
BigRat qpoly_coeff(const QPoly& p, int64_t i);
// True when every coefficient is zero (the empty array included).
bool qpoly_is_zero(const QPoly& p);
QPoly qpoly_one();
bool qpoly_eq(const QPoly& a, const QPoly& b);

QPoly qpoly_add(const QPoly& a, const QPoly& b);
QPoly qpoly_sub(const QPoly& a, const QPoly& b);
QPoly qpoly_neg(const QPoly& p);
QPoly qpoly_mul(const QPoly& a, const QPoly& b);
QPoly qpoly_scale(const QPoly& p, const BigRat& c);
// p^n; p^0 = [1], also for p = 0.
QPoly qpoly_pow(const QPoly& p, uint32_t n, Budget* budget = nullptr);

// b nonzero.
QPolyDivRem qpoly_divrem(const QPoly& a, const QPoly& b);
QPoly qpoly_quo(const QPoly& a, const QPoly& b);
QPoly qpoly_rem(const QPoly& a, const QPoly& b);
// The monic gcd; zero when both are zero.
QPoly qpoly_gcd(const QPoly& a, const QPoly& b, Budget* budget = nullptr);
// a·b / gcd(a, b); the other operand when one is zero.
QPoly qpoly_lcm(const QPoly& a, const QPoly& b, Budget* budget = nullptr);
// (g, s, t) with s·a + t·b = g monic; (0, [1], 0) for a = b = 0.
QPolyXgcd qpoly_xgcd(const QPoly& a, const QPoly& b, Budget* budget = nullptr);
// u·a ≡ 1 mod m with deg u < deg m, or absent when gcd(a, m) ≠ 1; m nonzero.
std::optional<QPoly> qpoly_inv_mod(const QPoly& a, const QPoly& m, Budget* budget = nullptr);
// p divided by its leading coefficient; zero stays zero.
QPoly qpoly_monic(const QPoly& p);

QPoly qpoly_derivative(const QPoly& p);
// p(α·x + β); zero stays zero.
QPoly qpoly_compose_linear(const QPoly& p, const BigRat& alpha, const BigRat& beta);
// The antiderivative with constant term zero.
QPoly qpoly_integrate(const QPoly& p);
// p(v) by Horner's rule; the zero polynomial gives 0.
BigRat qpoly_eval(const QPoly& p, const BigRat& v);

}  // namespace quorvane
