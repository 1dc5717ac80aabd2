// The Risch differential equation D y + f·y = g on one tower level
// Q(x)(t), t = exp(η) or t = log(u), for y in the level.
//
// Completeness (core/risch/rde_result.hpp):
// - Exponential level, f free of t, g a Laurent polynomial in t (its
//   denominator a power of t): complete. D maps a·t^i to (a′ + i·η′·a)·t^i
//   and a proper fraction whose denominator is prime to t to another, so the
//   Laurent part of any solution solves the equation by itself, power by
//   power: y = Σ y_i·t^i with y_i′ + (f + i·η′)·y_i = g_i, each decided in
//   Q(x) by the complete rational solver (core/risch/rational_rde.hpp). The
//   answer is `solved` or `no_solution`, never `undecided`.
// - Every other equation: a bounded ansatz, complete only for its search box.
//   y is sought as P/h with P in the span over Q of x^j·t^i (i ≤ 3, j ≤ 5) and
//   h one of up to seven candidate denominators (1, Dg, Df, Dg·Df, Dg², Dg²·Df,
//   Dg·Df², D the cleared denominators of f and g); each candidate's equations
//   are solved exactly over Q. A solution of that form is found whenever one
//   exists (`solved`); otherwise the answer is `undecided`, never
//   `no_solution`: y = x^6·e^x, a numerator of degree 6 in x, lies outside
//   the box, as does any denominator that is not a candidate.
//
// Contract: a solution is returned only after D y + f·y = g has been checked
// on it. g = 0 gives y = 0. Input degrees (in t, and in x of every
// coefficient) beyond kMaxTowerRdeDegree are refused with LimitExceeded
// before the search, and the rational solver's caps apply to each power of the
// complete case. A budget, when given, is charged and polled for every
// candidate and power and by the eliminations.
#pragma once

#include <optional>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/base/budget.hpp"
#include "core/risch/rde_result.hpp"
#include "core/risch/texpr.hpp"
#include "core/risch/tower_field.hpp"

namespace quorvane {

RdeResult<TExpr> solve_tower_rde(const ExpTowerField& level, const TExpr& f, const TExpr& g,
                                 Budget* budget = nullptr);
RdeResult<TExpr> solve_tower_rde(const LogTowerField& level, const TExpr& f, const TExpr& g,
                                 Budget* budget = nullptr);

// T's denominator times the lcm of the x-denominators of all of T's
// coefficients: a polynomial in t and x, as a TExpr over 1.
TExpr cleared_denominator(const TExpr& t);

// Σ c_k·L_k = g with unknown rationals c_k as Q-linear equations: over the
// lcm M of all denominators (in t), then for each power of t ascending over
// the lcm of that power's x-denominators, one row per power of x ascending.
struct TowerLinearEquations {
  std::vector<std::vector<BigRat>> rows;  // one entry per L_k
  std::vector<BigRat> rhs;
};
TowerLinearEquations rde_linear_equations(const std::vector<TExpr>& ls, const TExpr& g);

// lcm of polynomials in t over Q(x); the other operand when one is empty.
TPoly tower_poly_lcm(const TPoly& a, const TPoly& b);

}  // namespace quorvane
