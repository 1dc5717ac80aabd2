// Flattening of nested sums and products in one linear walk.
//
// Contract:
// - flatten_chains(expr) splices every Add (Mul) that is the single use of
//   its value inside an Add (Mul) of the same kind into that parent, in
//   place (so a non-commutative product keeps its order), through sums,
//   products, powers and calls; a node of any other kind is kept whole. This
//   is the value flatten_add and flatten_mul reach level by level, but a
//   chain of n nested products costs O(n) here where level-by-level
//   flattening builds n products of growing length (O(n²)). A node that is
//   used more than once is flattened on its own and kept as one operand.
// - A padded link is a product holding a product through sums whose other
//   terms are all the Integer 0 (a stack of such sums is one link); the
//   derivative of e <- sin(e) + c nests its products so. In an expression
//   where some path down from the root takes at least 64 padded links (the
//   path may run through calls, powers and sums between them: it need not
//   be one chain), such a sum counts as its one term: a product padded so
//   inside a product is spliced through it, with an "add_zero" step for the
//   sum, so that chain too costs O(n). With fewer, the sums are left to the
//   rules: flattening early interns the flat nodes before what the rules
//   build below them, and ids order later operands.
// - One step per interned node that changed ("flatten_mul" or
//   "flatten_add": before the node read, after the flat node), appended to
//   `steps` in walk order.
// - The Budget, when given, is charged one unit per node each of its two
//   walks finishes (the second enters only where a chain nests or a list
//   is out of order, and keeps every other node whole).
#pragma once

#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/derivation.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

ExprId flatten_chains(ExprId expr, ExprPool& pool, std::vector<DerivationStep>& steps, Budget* budget = nullptr);

// flatten_chains of each expression in place, the same result and steps
// (to steps[i]). The work is linear in the distinct nodes of all the
// expressions plus, per expression, the nodes above a node it can splice:
// expressions sharing a large part with nothing to splice pay for it once
// (the partials of a gradient along one deep chain). The Budget is charged
// per node each walk finishes.
void flatten_chains_each(std::vector<ExprId>& exprs, ExprPool& pool, std::vector<std::vector<DerivationStep>>& steps,
                         Budget* budget = nullptr);

}  // namespace quorvane
