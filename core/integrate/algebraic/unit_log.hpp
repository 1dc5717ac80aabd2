// ∫ f_0 + f_1·y dx on y^2 = P(x) (P squarefree of even degree 2g + 2 ≥ 4,
// leading coefficient a rational square) when, after Hermite reduction on
// the curve, the remainder's residues sit only at the two rational places
// above infinity (r at one, −r at the other). The logarithmic part is then
// elementary exactly when ∞₊ − ∞₋ is torsion, that is when the polynomial
// Pell equation A^2 − B^2·P = c has a solution
// (core/curves/polynomial_pell.hpp); A + B·y is a unit with divisor
// m·(∞₋ − ∞₊), m = deg A, and the integral is G + (±r/m)·log(A + B·y).
//
// Contract: infinity_unit_log is pure and exact: the data it returns satisfy
// G′ + c·(log(A + B·y))′ = f exactly in Q(x)[y]/(y^2 − P) (checked). It
// gives nothing for another shape of P or of the residues, for a Pell
// equation without a solution within the caps of PellLimits (not decided:
// the period may be long or infinite), or when a part without residues is
// left over (first or second kind). unit_log_answer builds the expression
// and returns it only when verify_genus1_log agrees; it records no
// derivation step and interns nodes only. Budgets as in genus1_log.hpp: a
// size cap of a step ends this method only; the budget's own stop and
// limit end the call.
#pragma once

#include <optional>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/algebra/ratfn.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// ∫ Σ_j f_j·y^j dx = Σ_j algebraic_part[j]·y^j + log_coefficient·log(a + b·y).
struct InfinityUnitLog {
  std::vector<RatFn> algebraic_part;  // coefficients of y^0, y^1
  BigRat log_coefficient;
  QPoly a;
  QPoly b;
};

// f holds the coefficients of y^0 and y^1.
std::optional<InfinityUnitLog> infinity_unit_log(const QPoly& p, const std::vector<RatFn>& f,
                                                 Budget* budget = nullptr);

std::optional<ExprId> unit_log_answer(ExprPool& pool, const QPoly& p, const std::vector<RatFn>& f, ExprId x,
                                      Budget* budget = nullptr);

}  // namespace quorvane
