// The integration column of the built-in rows: what the rule integrator
// (core/integrate/rules) knows of a function, as data.
//
// Contract:
// - `antiderivative(pool, u)` builds ∫ f(u) du in the pool from u, unsimplified
//   (sin: Mul[−1, cos(u)]; cos: sin(u); exp: exp(u); log: Add[Mul[u, log(u)],
//   Mul[−1, u]]); `step` is the rule name recorded for f(x) ("int_sin").
// - `linear_step`: the rule name for f(a·x + b), whose integral is
//   Mul[Pow(a, −1), antiderivative(a·x + b)]; null where the rule integrator
//   offers no substitution for the function (it then names the missing chain
//   rule).
// - `refusal`: the text the rule integrator fails with for f(x) when the
//   function has no antiderivative rule of its own; null: the generic text.
// - `over_polynomial_nonelementary`: f(a·x + b) divided by a polynomial in x
//   has no elementary integral (its integral is Ei, Si, Ci, Shi or Chi); the
//   driver's non-elementarity check reads it.
// An empty column (the default) means the rule integrator has no rule.
#pragma once

#include "core/kernel/pool.hpp"

namespace quorvane {

using Antiderivative = ExprId (*)(ExprPool& pool, ExprId u);

struct IntegralColumn {
  Antiderivative antiderivative = nullptr;
  const char* step = nullptr;
  const char* linear_step = nullptr;
  const char* refusal = nullptr;
  bool over_polynomial_nonelementary = false;
};

namespace antiderivatives {
ExprId sin(ExprPool& pool, ExprId u);
ExprId cos(ExprPool& pool, ExprId u);
ExprId exp(ExprPool& pool, ExprId u);
ExprId log(ExprPool& pool, ExprId u);
}  // namespace antiderivatives

}  // namespace quorvane
