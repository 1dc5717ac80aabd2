// The polynomial Risch differential equation y′ + k·f·y = g: f, g and y
// polynomials in x, k a nonzero integer, coefficients in Q or in a number
// field K.
//
// Contract: inputs are read-only and may carry trailing zeros; a solution is
// trimmed and has been checked by substitution. g = 0 gives y = 0 and f = 0
// gives the antiderivative of g with constant term 0, whatever k; otherwise
// k = 0 is a broken caller contract (ContractViolation
// "solve_poly_rde called with k=0: caller bug", "solve_poly_rde_k called with
// k=0: caller bug"). Absent: no polynomial solves the equation (deg f > deg g,
// or the unique candidate fails the check), or over K the leading coefficient
// k·lc(f) has no inverse. A degree of g beyond kMaxRdeDegree is refused with
// LimitExceeded before the recurrence runs. A budget, when given, is charged
// for every step of the recurrence.
#pragma once

#include <cstdint>
#include <optional>

#include "core/algebra/number_field.hpp"
#include "core/algebra/qpoly.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

std::optional<QPoly> solve_poly_rde(int64_t k, const QPoly& f, const QPoly& g, Budget* budget = nullptr);
std::optional<NfPoly> solve_poly_rde_k(const NumberField& field, int64_t k, const NfPoly& f, const NfPoly& g,
                                       Budget* budget = nullptr);

}  // namespace quorvane
