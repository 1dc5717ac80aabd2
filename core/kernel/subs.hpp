// Substitution and folding of constant conditions.
//
// Contract: both walks read the pool and intern the rebuilt nodes in it; they
// never change an existing node. They are iterative and memoise by ExprId, so a
// sub-expression shared by many parents is rewritten once and nesting depth is
// bounded only by memory. An id the pool never issued is a ContractViolation.
//
// substitute: every sub-expression whose id is a key is replaced by the mapped
// id; a replacement is not searched further and chains are not followed. Bound
// variables are never captured: under Forall, Exists and RootSum the keys that
// mention the bound variable are dropped, and when a replacement would bring the
// bound variable's symbol in free, the binder is renamed first: to x_k (x
// its name) for the least k >= 1 such that no symbol of the binder's scope or
// of the substitution's entries is named so, with the binder's domain and
// commutativity. The name depends on what is in sight only, never on the rest
// of the pool (ExprPool::fresh_symbol, which skips every name the pool holds,
// serves generated names that must be new to the pool). RootSum's polynomial
// and body are both under its binder.
//
// fold_constant_conditions: decides Predicates whose arguments are numbers and
// prunes Piecewise branches accordingly; an undecided branch is never dropped.
// A relation between other expressions (constants written otherwise: 3·0 < 1,
// sqrt(3) < 2) is put to `decide`, when given, which answers Unknown where it
// cannot be sure.
//
// A budget, when given, is charged a unit per node either walk finishes, so
// its poll (Ctrl-C) stops a long walk; the pool keeps what was interned.
#pragma once

#include <unordered_map>

#include "core/base/budget.hpp"
#include "core/kernel/eval_const.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

using SubstitutionMap = std::unordered_map<ExprId, ExprId>;

ExprId substitute(ExprPool& pool, ExprId id, const SubstitutionMap& map, Budget* budget = nullptr);

// The truth of a relation node, for fold_constant_conditions (it may intern
// nodes and charges the budget it is given).
using ConstantRelationDecider = Truth (*)(ExprPool& pool, ExprId relation, Budget* budget);

ExprId fold_constant_conditions(ExprPool& pool, ExprId id, Budget* budget = nullptr,
                                ConstantRelationDecider decide = nullptr);

}  // namespace quorvane
