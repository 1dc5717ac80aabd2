/*
 * Rebuilds an expression bottom-up and merges repeated symbols in each sum it reaches. The walk
 * hands a finished node's new operands to the visitor, which sends sums through the collecting
 * step and rebuilds other nodes directly. Because operands are finished first, a sum sees terms
 * that are already normalised.
 */
#include "core/egraph_simplify/normalize.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/kernel/queries.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

namespace {

bool has_operands(NodeKind kind) {
  return kind == NodeKind::Add || kind == NodeKind::Mul || kind == NodeKind::Pow || kind == NodeKind::Func;
}

// The symbol and coefficient of a collectable term: s, or c·s / s·c with c an Integer.
std::optional<std::pair<ExprId, BigInt>> collectable(ExprId id, const ExprPool& pool) {
  const NodeKind kind = pool.kind(id);
  if (kind == NodeKind::Symbol) return std::pair{id, BigInt(1)};
  if (kind != NodeKind::Mul) return std::nullopt;
  const auto& f = pool.node(id).as<MulNode>().factors;
  if (f.size() != 2) return std::nullopt;
  // Tries the Integer in either position; 2·3 and x·y match neither way and are left with the
  // uncollected operands.
  for (int first = 0; first < 2; ++first) {
    ExprId c = f[first], s = f[1 - first];
    if (pool.kind(c) == NodeKind::Integer && pool.kind(s) == NodeKind::Symbol) return std::pair{s, *integer_value(pool, c)};
  }
  return std::nullopt;
}

// For the operands 2·x, 5, x the terms are (x, 2) and (x, 1) and the rest is 5; the total 3 makes
// the new sum's operands 5 and 3·x.
ExprId collect_sum(std::vector<ExprId> operands, ExprPool& pool) {
  std::vector<std::pair<ExprId, BigInt>> terms;
  std::vector<ExprId> others;
  for (ExprId t : operands) {
    if (auto c = collectable(t, pool)) {
      terms.push_back(std::move(*c));
    } else {
      others.push_back(t);
    }
  }
  // With no collectable term the operands are interned in the order they came; the loop above only
  // read them.
  if (terms.empty()) return pool.add(std::move(operands));
  // Equal symbols must be adjacent, since the loop below totals one run of the same id at a time.
  std::stable_sort(terms.begin(), terms.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < terms.size();) {
    const ExprId symbol = terms[i].first;
    BigInt total = std::move(terms[i].second);
    // The inner loop moves `i` past the whole run, which is why the outer loop has no step of its
    // own.
    for (++i; i < terms.size() && terms[i].first == symbol; ++i) total += terms[i].second;
    // x and -1·x total 0 and add nothing, so `others` can end up empty even though there were
    // operands.
    if (total.is_zero()) continue;
    if (total == BigInt(1)) {
      others.push_back(symbol);
    } else {
      others.push_back(pool.mul({pool.integer(std::move(total)), symbol}));
    }
  }
  if (others.empty()) return pool.integer_i64(0);
  if (others.size() == 1) return others.front();
  return pool.add(std::move(others));
}

// Rebuilds sums, products, powers and calls from their normalised operands,
// collecting the like terms of every sum; any other node stays as it is.
class NormalizeVisitor : public RebuildVisitor<NormalizeVisitor> {
 public:
  explicit NormalizeVisitor(ExprPool& pool) : pool_(pool) {}

  WalkStep<ExprId> enter(Frame& f, WalkKey key) {
    if (!has_operands(pool_.kind(key.id))) return WalkStep<ExprId>::finish(key.id);
    f.start(pool_, key.id);
    return advance(f);
  }
  ExprId finish_node(Frame& f) {
    // The operand list is passed by value, so collecting works on a copy and the frame keeps its
    // own.
    if (f.node->kind() == NodeKind::Add) return collect_sum(f.new_kids, pool_);
    return f.rebuilt(pool_);
  }

 private:
  ExprPool& pool_;
};

}  // namespace

ExprId normalize_egraph_result(ExprId expr, ExprPool& pool, Budget* budget) {
  std::unordered_map<ExprId, ExprId> results;
  IdMemo<ExprId> memo(results);
  NormalizeVisitor visitor(pool);
  return walk(visitor, memo, WalkKey(expr), budget);
}

}  // namespace quorvane
