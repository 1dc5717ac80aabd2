// Structural queries of expressions that the integrators ask about a variable.
//
// Contract: both look into every node kind: the operands of Add and Mul, base
// and exponent of Pow, the arguments of Func and Predicate, every condition,
// value and default of a Piecewise, the variable and body of Forall and
// Exists, the argument of BigO, the polynomial, variable and body of RootSum.
// So an expression that mentions x anywhere, a bound variable of that name
// included, is never taken for a constant. Each distinct node is read at most
// once (no recursion, memo by id), and the search stops at the first hit.
// An id the pool never issued fails with "ExprPool: ExprId out of range".
#pragma once

#include <unordered_map>

#include "core/kernel/pool.hpp"

namespace quorvane {

// True when e is target or contains it.
bool contains_subexpr(const ExprPool& pool, ExprId e, ExprId target);
// True when e does not contain var: the negation of contains_subexpr.
bool free_of(const ExprPool& pool, ExprId e, ExprId var);

// contains_subexpr for every node of one expression at once: a walk that asks
// free_of of many sub-expressions of e (each of them a walk of its own) takes
// one bottom-up pass here instead, each distinct node once. Asking about a
// node that is not e or inside it is a ContractViolation
// "DependenceMap: node outside the expression".
class DependenceMap {
 public:
  DependenceMap(const ExprPool& pool, ExprId root, ExprId target);
  // True when id is target or contains it.
  bool contains(ExprId id) const;
  bool free_of(ExprId id) const { return !contains(id); }

 private:
  ExprId target_;
  // Nodes with ids above target's (only those can contain it).
  std::unordered_map<ExprId, bool> above_;
};

}  // namespace quorvane
