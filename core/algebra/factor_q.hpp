// Factorisation over Q, through FLINT: the one home of "clear the
// denominators, factor the integer polynomial, read the factors back".
//
// Contract: a rational polynomial is given densely, constant term first, and
// may carry zeros at the top; it is read, never changed. factor_over_q
// factors its primitive integer multiple (clear_denominators.hpp's
// to_flint_integer_poly: content divided out, sign kept) with FLINT's
// fmpz_poly_factor: factors primitive with positive leading coefficient, in
// FLINT's order, with multiplicities, the content the sign; absent for the
// zero polynomial. monic_factors_over_q gives the same factors divided by
// their leading coefficients. A budget, when given, is polled before and
// after the FLINT call (FLINT cannot be stopped inside it), and a large
// one (its degree squared times its bits past kLargeOperandBits) is a
// heard call (core/flint/heard_call.hpp): Ctrl-C ends it at once. Before it, a
// polynomial whose lifting would pass the size cap is refused with
// LimitExceeded (check_factor_size, core/algebra/size_caps.hpp): past it
// FLINT's allocation would stop the process.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/flint/poly.hpp"

namespace quorvane {

std::optional<FlintPoly::Factored> factor_over_q(std::span<const BigRat> p, Budget* budget = nullptr);
// FLINT's factorisation of a nonzero integer polynomial, size-checked and
// polled around: every factorisation over Z or Q goes through here.
std::optional<FlintPoly::Factored> factor_integer_poly(const FlintPoly& p, Budget* budget = nullptr);

// f / lc(f) for a nonzero integer polynomial, as a rational one.
QPoly monic_over_q(const FlintPoly& f);

struct MonicFactor {
  QPoly coefficients;  // monic, constant term first, degree ≥ 1
  uint32_t multiplicity = 1;
};
// The monic irreducible factors over Q in factor_over_q's order; empty for a
// constant or zero polynomial.
std::vector<MonicFactor> monic_factors_over_q(std::span<const BigRat> p, Budget* budget = nullptr);

}  // namespace quorvane
