// Read-only questions the one-radical integrator asks of pool expressions:
// zero numbers, machine values of Integer nodes, structural degrees and the
// integer coefficients of a polynomial in the variable.
//
// Contract: none of them changes the pool except the coefficient extractors,
// which intern the Integer nodes they return. Dependence on the variable is
// the kernel's (core/kernel/dependence.hpp), which looks into every node kind.
// - polynomial_degree_in is structural: x, constants, x^k (0 ≤ k < 2^32),
//   products (degrees added, absent beyond 32 bits) and sums (the largest);
//   it may exceed the true degree when terms cancel and is absent for shapes
//   that are polynomials only after expansion ((x + 1)^3).
// - integer_coefficients_in expands (UniPoly::from_symbolic): constant term
//   first, empty for zero, absent for anything that is not a polynomial with
//   integer coefficients.
// - linear/quadratic_integer_coefficients: (a, b) with P = a·x + b, (a, b, c)
//   with P = a·x² + b·x + c, a ≠ 0; absent otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// The Integer 0 or a Rational equal to 0 (a Float zero does not count).
bool is_zero_number(const ExprPool& pool, ExprId e);
// An Integer node's value when it fits a signed 64-bit integer.
std::optional<int64_t> integer_node_value(const ExprPool& pool, ExprId e);
std::optional<uint32_t> polynomial_degree_in(const ExprPool& pool, ExprId e, ExprId x);
std::optional<std::vector<BigInt>> integer_coefficients_in(const ExprPool& pool, ExprId e, ExprId x,
                                                           Budget* budget = nullptr);

// e as a polynomial over Q in x: written out, or a quotient whose
// denominator is a nonzero constant ((x + 1)^2/2); absent otherwise.
std::optional<QPoly> polynomial_over_q(const ExprPool& pool, ExprId e, ExprId x, Budget* budget = nullptr);

struct LinearCoefficients {
  ExprId a, b;
};
struct QuadraticCoefficients {
  ExprId a, b, c;
};
std::optional<LinearCoefficients> linear_integer_coefficients(ExprPool& pool, ExprId p, ExprId x,
                                                              Budget* budget = nullptr);
std::optional<QuadraticCoefficients> quadratic_integer_coefficients(ExprPool& pool, ExprId p, ExprId x,
                                                                    Budget* budget = nullptr);

}  // namespace quorvane
