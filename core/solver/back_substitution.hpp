// Back-substitution: the points of a polynomial system read off a triangular
// set of its polynomials, one univariate equation of degree 1 or 2 at a time.
//
// Contract:
// - back_substitute(pool, polys, vars, required) starts from one empty
//   assignment and fills one variable per branch and pass, n = vars.size()
//   passes. A branch takes the first polynomial of `polys`, in list order,
//   that has exactly one unassigned variable x_k among those it involves and
//   whose coefficient of the highest power of x_k does not vanish at the
//   branch's values; a polynomial whose leading coefficient vanishes there is
//   passed over, so nothing is ever divided by zero. Degree 1 gives one root,
//   −c0/c1; degree 2 the roots (−b + s)/(2a) then (−b − s)/(2a) with s a
//   square root of b² − 4ac, or the one root −b/(2a) where b² − 4ac = 0 (so
//   no point is listed twice); a branch splits into one branch per root.
// - Decisions are exact: every value is an element of a tower of quadratic
//   fields over Q (core/algebra/quadratic_tower.hpp), each branch its own,
//   and every zero test is a decision in that tower. A branch is a solution
//   only when every polynomial of `required` vanishes at it.
// - Values are expressions built in the pool and not simplified: a linear
//   root is expr_div(expr_neg(c0), c1), a quadratic one
//   expr_div(Add(expr_neg(b), s), Mul(2, a)) (a double one
//   expr_div(expr_neg(b), Mul(2, a))), the coefficients written by
//   substituted_coefficient; s is Func sqrt of Add(Pow(b, 2),
//   expr_neg(Mul(4, a, c))) while the branch's values are rational, and of
//   b² − 4ac written out in the branch's field once they hold square roots
//   (a disguised negative rational would put a numeric evaluation on sqrt's
//   branch cut); where b² − 4ac is a square in the branch's field without
//   being a rational square, s is that square root written out (so a value
//   and the element it is decided on are one number: sqrt of such a square
//   may be either root).
// - Outcomes: Solved with the solutions in the order built (each a value per
//   variable); Stuck when some branch has no polynomial to take, when n > 0
//   and `polys` is empty, or when the exact arithmetic passes its caps
//   (kMaxTowerLevels square roots: undecided, never guessed); Inconsistent
//   when no branch is a solution. n = 0 is Solved with one empty solution.
//   A chosen polynomial of degree d > 2 ends the call with
//   SolverError::BackSubstitutionDegree (d).
// - Exponent vectors must have n entries. A Budget, when given, is charged
//   per term evaluated and may stop the walk (Interrupted, LimitExceeded).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/groebner/gb_poly.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// Mul(Integer −1, e) and Mul(a, Pow(b, Integer −1)), nothing folded.
ExprId expr_neg(ExprPool& pool, ExprId e);
ExprId expr_div(ExprPool& pool, ExprId a, ExprId b);

// The coefficient of x_k^j in f after substituting the assigned values: the
// terms of f with exponent j in x_k, each its rational coefficient (left out
// when 1) times value^e (the value itself when e = 1; a variable's own id
// where it is unassigned) for the other positions in increasing order; 0
// without terms, the term itself for one, else their Add.
ExprId substituted_coefficient(ExprPool& pool, const GbPoly& f, size_t k, uint32_t j,
                               const std::vector<ExprId>& vars,
                               const std::vector<std::optional<ExprId>>& assignment);

struct BackSubstitution {
  enum class Kind : uint8_t { Solved, Stuck, Inconsistent };
  Kind kind = Kind::Stuck;
  std::vector<std::vector<ExprId>> solutions;
};

BackSubstitution back_substitute(ExprPool& pool, const std::vector<GbPoly>& polys, const std::vector<ExprId>& vars,
                                 const std::vector<GbPoly>& required, Budget* budget = nullptr);

}  // namespace quorvane
