#include "core/integrate/risch/tower_radical.hpp"

#include <algorithm>

#include "core/integrate/predicates.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/search.hpp"
#include "core/risch/tower.hpp"

namespace quorvane {

bool has_tower_level(const ExprPool& pool, ExprId x, ExprId e) {
  return !free_of_var(pool, e, x) && !tower_levels(pool, e, x).empty();
}

void collect_tower_radicals(const ExprPool& pool, ExprId e, ExprId x, std::vector<TowerRadical>& out) {
  visit_powers_and_calls(
      pool, e,
      [&](ExprId, const PowNode& p) {
        if (const auto* q = pool.node(p.exponent).get_if<RationalNode>()) {
          const BigInt d = q->value.denominator();
          if (d.fits_i64() && d.to_i64() >= 2 && has_tower_level(pool, x, p.base)) {
            out.push_back({d.to_i64(), p.base});
            return SearchAnswer::Absent;
          }
        }
        return SearchAnswer::LookFirst;
      },
      [&](ExprId id, const FuncNode& call) {
        if (call.args.size() != 1) return SearchAnswer::Absent;
        const int64_t index = pool.function_head(id) == FunctionHead::Sqrt ? 2 : call.name == "cbrt" ? 3 : 0;
        if (index != 0 && has_tower_level(pool, x, call.args[0])) out.push_back({index, call.args[0]});
        return SearchAnswer::Absent;
      });
}

std::optional<TowerRadical> find_tower_radical(const ExprPool& pool, ExprId e, ExprId x) {
  std::vector<TowerRadical> found;
  collect_tower_radicals(pool, e, x, found);
  if (found.empty()) return std::nullopt;
  const TowerRadical first = found[0];
  if (!std::all_of(found.begin(), found.end(), [&](const TowerRadical& r) { return r == first; })) {
    return std::nullopt;
  }
  return first;
}

}  // namespace quorvane
