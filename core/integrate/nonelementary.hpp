// The two Liouville checks of the elementary path: integrands whose
// antiderivative is the logarithmic integral, or Ei, Si, Ci, Shi or Chi.
//
// Contract: each answers the text of the criterion that proves the
// integrand non-elementary, or absent when it does not apply; it interns at
// most the coefficient nodes of linear_coefficients and the derivatives of
// the polynomial denominators.
// - logarithmic_integral_check(g): g = log(a·x + b)^k, k a negative Integer
//   fitting 64 bits: "1/{} is the logarithmic integral li, which is not
//   elementary (Liouville's theorem)" with the plain text of the log call.
// - special_function_check(f): f a product of factors free of x, exactly one
//   call f(a·x + b) of a function whose row says f over a polynomial is
//   non-elementary (sin, cos, exp, sinh, cosh: core/primitive), and negative
//   Integer powers of polynomials in x (one whose derivative in x is proven
//   zero, x^0 say, is a constant and makes the check absent): "{} divided by a polynomial gives a
//   special-function integral (Ei/Si/Ci/Shi/Chi), which is not elementary
//   (Liouville's theorem)" with the plain text of that call. A product of
//   constants proven nonzero and exactly one logarithmic-integral power gives
//   the logarithmic-integral text. Anything else in the product (a
//   logarithmic-integral power beside a special call or a polynomial
//   denominator included: 1/(x·log(x)) is elementary), or a second special
//   call or logarithmic-integral power, makes the check absent.
#pragma once

#include <optional>
#include <string>

#include "core/kernel/pool.hpp"

namespace quorvane {

std::optional<std::string> logarithmic_integral_check(ExprPool& pool, ExprId g, ExprId x);
std::optional<std::string> special_function_check(ExprPool& pool, ExprId f, ExprId x);

}  // namespace quorvane
