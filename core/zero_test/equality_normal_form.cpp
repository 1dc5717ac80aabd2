#include "core/zero_test/equality_normal_form.hpp"

#include <unordered_map>

#include "core/kernel/queries.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

class SquareFolder : public RebuildVisitor<SquareFolder> {
 public:
  explicit SquareFolder(ExprPool& pool) : pool_(pool) {}

  WalkStep<ExprId> enter(Frame& f, WalkKey key) {
    const NodeKind kind = pool_.kind(key.id);
    if (kind != NodeKind::Add && kind != NodeKind::Mul && kind != NodeKind::Pow) {
      return WalkStep<ExprId>::finish(key.id);
    }
    if (kind == NodeKind::Pow) {
      // sqrt(x)^n = x^(n/2) for even n ≥ 2, x^((n−1)/2)·sqrt(x) for odd n ≥ 3.
      const auto& p = pool_.node(key.id).as<PowNode>();
      const std::optional<int64_t> n = as_i64(pool_, p.exponent);
      const std::optional<ExprId> x = unary_call_arg(pool_, p.base, FunctionHead::Sqrt);
      if (n && x && *n >= 2) {
        const ExprId half = *n / 2 == 1 ? *x : pool_.pow(*x, pool_.integer_i64(*n / 2));
        return WalkStep<ExprId>::finish(*n % 2 == 0 ? half : pool_.mul({half, p.base}));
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

ExprId fold_square_root_powers(ExprId id, ExprPool& pool) {
  std::unordered_map<ExprId, ExprId> results;
  IdMemo<ExprId> memo(results);
  SquareFolder folder(pool);
  return walk(folder, memo, WalkKey(id));
}

ExprId equality_normal_form(ExprId id, ExprPool& pool, Budget* budget) {
  // Expansion makes new powers of square roots: fold them in every round.
  ExprId x = id;
  for (int i = 0; i < kEqualityNormalFormIterations; ++i) {
    const ExprId y = simplify(simplify_expanded(fold_square_root_powers(x, pool), pool, budget).value, pool, budget).value;
    if (y == x) break;
    x = y;
  }
  return x;
}

}  // namespace quorvane
