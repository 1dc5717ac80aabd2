#include "core/integrate/risch/tower_radical.hpp"

#include "core/integrate/routing.hpp"

namespace quorvane {

std::optional<TowerRadical> find_tower_radical(const ExprPool& pool, ExprId e, ExprId x, Budget* budget) {
  return classify_integrand(pool, e, x, budget).tower_radical;
}

}  // namespace quorvane
