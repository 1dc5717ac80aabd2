// The arithmetic of the symbolic paths of the matrix operations, on pool
// expressions: the default simplification (its value only, its steps
// dropped) and the two-operand sums and products it is applied to.
//
// Contract: sum2 interns the Add of two ids in ascending id order; product2
// the Mul of two ids (sorted when both commute, in the given order
// otherwise); nothing is simplified unless the name says so.
#pragma once

#include "core/kernel/pool.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

// `budget` (may be null) is charged by the simplifier and polled for Ctrl-C.
inline ExprId simplified(ExprId e, ExprPool& pool, Budget* budget = nullptr) { return simplify(e, pool, budget).value; }
inline ExprId sum2(ExprId a, ExprId b, ExprPool& pool) { return pool.add_pair(a, b); }
inline ExprId product2(ExprId a, ExprId b, ExprPool& pool) { return pool.mul_pair(a, b); }

// simplify(a + simplify(−1 · simplify(f · b))): the elimination update of one
// entry, a − f·b.
inline ExprId simplified_sub_product(ExprId a, ExprId f, ExprId b, ExprPool& pool, Budget* budget = nullptr) {
  const ExprId fb = simplified(product2(f, b, pool), pool, budget);
  const ExprId neg = simplified(product2(pool.integer_i64(-1), fb, pool), pool, budget);
  return simplified(sum2(a, neg, pool), pool, budget);
}

// simplify(e^−1).
inline ExprId simplified_inverse(ExprId e, ExprPool& pool, Budget* budget = nullptr) {
  return simplified(pool.pow(e, pool.integer_i64(-1)), pool, budget);
}

}  // namespace quorvane
