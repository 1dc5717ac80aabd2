// Exact solving of polynomial systems: a reduced Lex Groebner basis, then
// back-substitution through it (core/solver/back_substitution.hpp).
//
// Contract:
// - solve_groebner(pool, equations, vars) reads each equation e as e = 0 and
//   converts them over `vars` in list order (the first failure is
//   SolverError::NotPolynomial). The reduced Lex basis (variable 0 most
//   significant) is sorted by leading monomial, least first, so the
//   polynomial in the last variable alone leads. Outcomes:
//   - NoSolutions: the basis is {1};
//   - Solutions: back-substitution through the basis, every solution checked
//     exactly against every basis polynomial, finished: the points of the
//     system, a value per variable in variable order, in the order built;
//     with no variable, the one empty solution;
//   - else the same walk through the regular chain read off the basis
//     (still checked against the whole basis); when that does not finish
//     either (a positive-dimensional ideal, a branch whose leading
//     coefficients all vanish, an undecided branch), Basis: the Lex basis.
//   A univariate step of degree above 2 is SolverError::BackSubstitutionDegree
//   for the whole call.
// - Values are the unsimplified expressions of back_substitute; nothing else
//   is written to the pool. A Budget, when given, is charged by the
//   conversion, the Groebner computation and the walk, and may stop them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/budget.hpp"
#include "core/groebner/groebner_basis.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

struct SolveOutcome {
  enum class Kind : uint8_t { Solutions, NoSolutions, Basis };
  Kind kind = Kind::NoSolutions;
  std::vector<std::vector<ExprId>> solutions;  // Solutions: value i belongs to variable i
  GroebnerBasis basis;                         // Basis: the reduced Lex basis
};

SolveOutcome solve_groebner(ExprPool& pool, const std::vector<ExprId>& equations, const std::vector<ExprId>& vars,
                            Budget* budget = nullptr);

}  // namespace quorvane
