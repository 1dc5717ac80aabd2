/*
 * Rewrites an expression so that parts free of var become exact numbers wherever `read` finds them
 * a rational value. A subtree without var is settled whole by the first callback; a node that
 * depends on var reaches the second with its children rebuilt, where a sum or product has its
 * var-free operands read as one.
 */
#include "core/kernel/rational_parts.hpp"

#include <unordered_map>
#include <utility>
#include <vector>

#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/rebuild.hpp"

namespace quorvane {

ExprId rational_parts_written(ExprPool& pool, ExprId e, ExprId var, const RationalReading& read, Budget* budget) {
  Dependence dependence(pool, var, budget);
  // Kept by id: the operands free of var that a chain of sums shares at each
  // level are read together once.
  std::unordered_map<ExprId, std::optional<ExprId>> read_before;
  const auto as_rational = [&](ExprId id) -> std::optional<ExprId> {
    if (rational_value(pool, id)) return id;
    if (const auto it = read_before.find(id); it != read_before.end()) return it->second;
    std::optional<ExprId> q;
    if (std::optional<BigRat> v = read(id)) q = rational_to_expr(pool, *v);
    // Failures are kept too, as an empty optional, so an id is not read twice.
    read_before.emplace(id, q);
    return q;
  };
  return rewrite_bottom_up(
      pool, e,
      [&](ExprId id) -> std::optional<ExprId> {
        if (dependence.depends(id)) return std::nullopt;
        return as_rational(id).value_or(id);
      },
      [&](RebuildFrame& f) {
        const NodeKind kind = f.node->kind();
        if (kind != NodeKind::Add && kind != NodeKind::Mul) return f.rebuilt(pool);
        // The operands free of var, read together.
        std::vector<ExprId> free, dependent;
        for (ExprId c : f.new_kids) (dependence.depends(c) ? dependent : free).push_back(c);
        // A lone free operand was already tried on its own. Two may be rational only together: x +
        // a + b becomes x + 3 when a + b reads as 3.
        if (free.size() < 2) return f.rebuilt(pool);
        const ExprId together = kind == NodeKind::Add ? pool.add(std::move(free)) : pool.mul(std::move(free));
        const std::optional<ExprId> q = as_rational(together);
        if (!q) return f.rebuilt(pool);
        if (dependent.empty()) return *q;
        dependent.push_back(*q);
        return kind == NodeKind::Add ? pool.add(std::move(dependent)) : pool.mul(std::move(dependent));
      },
      budget);
}

}  // namespace quorvane
