// The Risch differential equation D y + f·y = g on one tower level
// Q(x)(t), t = exp(η) or t = log(u), for y in the level, by a bounded ansatz.
//
// Contract: y is sought as a numerator with rational coefficients in the box
// x^j·t^i (i ≤ 3, j ≤ 5) over each of up to seven candidate denominators built
// from those of f and g; each candidate's equations are solved exactly over Q
// and a solution is returned only after D y + f·y = g has been checked on it.
// Absent: the search found none, which does not prove that none exists. Input
// degrees (in t, and in x of every coefficient) beyond kMaxTowerRdeDegree are
// refused with LimitExceeded before the search. A budget, when given, is
// charged and polled for every candidate and by its elimination.
#pragma once

#include <optional>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/base/budget.hpp"
#include "core/risch/texpr.hpp"
#include "core/risch/tower_field.hpp"

namespace quorvane {

std::optional<TExpr> solve_tower_rde(const ExpTowerField& level, const TExpr& f, const TExpr& g,
                                     Budget* budget = nullptr);
std::optional<TExpr> solve_tower_rde(const LogTowerField& level, const TExpr& f, const TExpr& g,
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
