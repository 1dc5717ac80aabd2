// The polynomial Risch differential equation y′ + k·f·y = g: f, g and y
// polynomials in x, k a nonzero integer, coefficients in Q or in a number
// field K.
//
// Completeness: both solvers are complete for polynomial solutions: `solved`
// whenever a polynomial y (over Q, over K) solves the equation, `no_solution`
// only when none does, never `undecided` (core/risch/rde_result.hpp). With
// f ≠ 0 the term k·f·y has degree deg f + deg y, above that of y′, so a
// solution has degree deg g − deg f and its coefficients follow from the top
// down, one equation each: the only candidate, which the check accepts or
// refutes (deg f > deg g leaves none).
//
// Contract: inputs are read-only and may carry trailing zeros; a NumberField
// is a field. A solution is trimmed and has been checked by substitution.
// g = 0 gives y = 0 and f = 0 gives the antiderivative of g with constant
// term 0, whatever k; otherwise k = 0 is a broken caller contract
// (ContractViolation "solve_poly_rde called with k=0: caller bug",
// "solve_poly_rde_k called with k=0: caller bug"). A degree of g beyond
// kMaxRdeDegree is refused with LimitExceeded before the recurrence runs. A
// budget, when given, is charged for every step of the recurrence.
#pragma once

#include <cstdint>

#include "core/algebra/number_field.hpp"
#include "core/algebra/qpoly.hpp"
#include "core/base/budget.hpp"
#include "core/risch/rde_result.hpp"

namespace quorvane {

RdeResult<QPoly> solve_poly_rde(int64_t k, const QPoly& f, const QPoly& g, Budget* budget = nullptr);
RdeResult<NfPoly> solve_poly_rde_k(const NumberField& field, int64_t k, const NfPoly& f, const NfPoly& g,
                                   Budget* budget = nullptr);

}  // namespace quorvane
