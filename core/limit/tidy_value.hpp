// The tidying of limit values: the exact values of calls at numbers, and
// sums, products and powers of numbers over one radical folded, so that a
// value is the number it is (sin(0) is 0, sqrt(2)^2 − 2 is 0, exp(log 3)
// is 3) before it is compared or returned.
//
// Contract:
// - tidy_limit_value(e) evaluates bottom-up the calls whose argument is a
//   number where the function table knows their exact value (sin, tan, sinh
//   at 0 to 0, cos, cosh, exp at 0 to 1, log 1 to 0, …), min and max of
//   values whose order is proven to the one they pick (min(−4, 0) to −4),
//   floor, ceil, round and sign of a number proven between two of their
//   breaks to their value there (ceil(cos(1)) to 1), exp(c·log u) to u^c, 1^e to 1 and 0^q for a rational q > 0 to 0 (negative powers of zero
//   are kept: they are poles), sums, products and powers of numbers over one
//   square root to a + b·sqrt(d), or over one radical α = d^(1/n) to
//   Σ c_i·d^(i/n), i < n, and simplifies: rounds of one walk of these folds
//   (numbers of a sum or product folded too) and one simplification, at most
//   four, each linear in the value's size. Exact readings past their size
//   caps are left unfolded. asin and acos at the arguments where their
//   value is a rational multiple of π are that multiple of π = 4·atan(1)
//   (the table's pi_multiple: asin(1) is 2·atan(1)), and a constant sum left
//   that the zero test proves 0 is 0 (asin(1)² − π²/4).
// - fold_limit_node is one node of that walk, for a walk of its own (the
//   values at a point of every node of an expression): the node rebuilt from
//   its folded children with its own folds.
// - Interns in the pool; charged to the budget.
#pragma once

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/kernel/rebuild.hpp"

namespace quorvane {

ExprId tidy_limit_value(ExprPool& pool, ExprId e, Budget* budget);
ExprId fold_limit_node(ExprPool& pool, RebuildFrame& f, Budget* budget);
// The number 1 as an Integer or a Rational node.
bool is_exact_one_number(const ExprPool& pool, ExprId e);

}  // namespace quorvane
