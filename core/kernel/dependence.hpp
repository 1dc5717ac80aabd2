// Whether an expression depends on a variable: the one answer to "does e
// depend on x?" that every module asks.
//
// Contract:
// - x is any node of the pool: a symbol, or a node a caller treats as one (a
//   generator exp(x) of a Risch tower, a derivative symbol of a DAE). e
//   depends on x when x occurs in it free: some node of e is x, reached
//   through the children of every kind (children.hpp: sums, products,
//   powers, calls, predicates, a Piecewise's conditions, values and default,
//   the argument of BigO, a RootSum's polynomial and body, a quantifier's
//   body). So 2·O(x^3) and 3·Piecewise((x, x > 0), 0) depend on x.
// - Binders: a Forall, Exists or RootSum whose bound variable is x, or
//   occurs in x, hides x in its whole scope: what it binds is its own, as
//   substitution treats it (subs.hpp). Forall(x, x > 0) is free of x, and
//   RootSum(t^2 - 2, t, exp(t)) of exp(t); a binder of another variable is
//   looked through (Forall(t, t + x > 0) depends on x).
// - free_symbols(e) is the set of symbols e depends on by this rule: every
//   Symbol of e, less one that only occurs where a binder of it hides it
//   (Forall(t, t > 0) has none). A caller that wants the symbols an
//   expression depends on asks it rather than collect_symbols, which counts
//   bound variables too. One walk when e holds no binder, else one search
//   per symbol.
// - Dependence keeps its answers by id for one x: a caller that asks of many
//   nodes (every node of an expression, every factor of a product) reads each
//   distinct node once over all its questions. free_of asks once.
// - The search is the kernel's (search.hpp): iterative, no recursion on
//   depth, the nodes interned before x skipped (they cannot hold it), a unit
//   charged per node to the budget given or else to the thread's current one.
//   Reads the pool only; an id the pool never issued is a ContractViolation.
#pragma once

#include <set>
#include <unordered_map>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

class Dependence {
 public:
  Dependence(const ExprPool& pool, ExprId x, Budget* budget = nullptr);

  bool depends(ExprId e);
  bool free_of(ExprId e) { return !depends(e); }
  ExprId variable() const noexcept { return x_; }

 private:
  bool binds_into_x(ExprId bound) const;

  const ExprPool& pool_;
  ExprId x_;
  Budget* budget_;
  // The symbols of x when x is no symbol, sorted: a binder of one of them
  // hides x (a symbol x is hidden by a binder of itself).
  std::vector<ExprId> x_symbols_;
  std::unordered_map<ExprId, bool> answers_;
};

bool free_of(const ExprPool& pool, ExprId e, ExprId x, Budget* budget = nullptr);

std::set<ExprId> free_symbols(const ExprPool& pool, ExprId e, Budget* budget = nullptr);

}  // namespace quorvane
