/*
 * Judges whether expressions are zero or equal by rewriting them to a common form and comparing
 * interned ids. The form folds the square of sqrt(−1) once, then alternates expansion and
 * simplification. The judgements try the cheap comparisons first and fall back on a numeric check,
 * so a true answer may rest on numbers rather than on a proof.
 */
#include "core/matrix/equality_normal_form.hpp"

#include <unordered_map>

#include "core/kernel/queries.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/matrix/rational_grid.hpp"
#include "core/matrix/zero_test.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

bool is_sqrt_minus_one(const ExprPool& pool, ExprId id) {
  std::optional<ExprId> arg = unary_call_arg(pool, id, FunctionHead::Sqrt);
  return arg && is_neg_one(pool, *arg);
}

class SquareFolder : public RebuildVisitor<SquareFolder> {
 public:
  explicit SquareFolder(ExprPool& pool) : pool_(pool) {}

  // Descends through sums, products and powers only. Another node is returned as it stands, so a
  // square inside a function's argument is not folded.
  WalkStep<ExprId> enter(Frame& f, WalkKey key) {
    const NodeKind kind = pool_.kind(key.id);
    if (kind != NodeKind::Add && kind != NodeKind::Mul && kind != NodeKind::Pow) {
      return WalkStep<ExprId>::finish(key.id);
    }
    if (kind == NodeKind::Pow) {
      const auto& p = pool_.node(key.id).as<PowNode>();
      // Tested before the children are started, so the whole power becomes −1 at once; an exponent
      // other than two is rebuilt as a power.
      if (is_two(pool_, p.exponent) && is_sqrt_minus_one(pool_, p.base)) {
        return WalkStep<ExprId>::finish(pool_.integer_i64(-1));
      }
    }
    f.start(pool_, key.id);
    return advance(f);
  }
  ExprId finish_node(Frame& f) { return f.rebuilt(pool_); }

 private:
  ExprPool& pool_;
};

}  // namespace

ExprId fold_sqrt_minus_one_squared(ExprId id, ExprPool& pool) {
  std::unordered_map<ExprId, ExprId> results;
  IdMemo<ExprId> memo(results);
  SquareFolder folder(pool);
  return walk(folder, memo, WalkKey(id));
}

ExprId equality_normal_form(ExprId id, ExprPool& pool, Budget* budget) {
  ExprId x = fold_sqrt_minus_one_squared(id, pool);
  ExprId y = x;
  for (int i = 0; i < kEqualityNormalFormIterations; ++i) {
    y = simplify(simplify_expanded(x, pool, budget).value, pool, budget).value;
    // Equal ids mean that another round would change nothing. If the iteration cap comes first,
    // the last form is returned although it may not be stable.
    if (y == x) break;
    x = y;
  }
  return y;
}

bool judged_zero(ExprId id, ExprPool& pool, Budget* budget) {
  const ExprId s = simplify(id, pool, budget).value;
  // The tests run in order of cost, and a later one runs only when the earlier ones fail.
  return is_numeric_zero(pool, s) || is_numeric_zero(pool, equality_normal_form(s, pool, budget)) ||
         vanishes_numerically(s, pool);
}

bool judged_equal(ExprId a, ExprId b, ExprPool& pool, Budget* budget) {
  if (a == b || equality_normal_form(a, pool, budget) == equality_normal_form(b, pool, budget)) return true;
  // Two different forms do not prove inequality, so the difference a + (−1)·b gets its own test.
  return judged_zero(pool.add_pair(a, pool.mul({pool.integer_i64(-1), b})), pool, budget);
}

}  // namespace quorvane
