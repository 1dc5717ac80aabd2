/*
 * Answers both questions by delegation: the integrand classifier supplies the one radical, and the
 * radical reader then judges how its occurrences are written.
 */
#include "core/integrate/risch/tower_radical.hpp"

#include "core/integrate/algebraic/bottom_up.hpp"
#include "core/integrate/radical_reader.hpp"
#include "core/integrate/routing.hpp"

namespace quorvane {

std::optional<TowerRadical> find_tower_radical(const ExprPool& pool, ExprId e, ExprId x, Budget* budget) {
  return classify_integrand(pool, e, x, budget).tower_radical;
}

RootBranch tower_root_branch(const ExprPool& pool, ExprId e, const TowerRadical& radical, Budget* budget) {
  const auto over_radicand = [&](ExprId id) {
    const std::optional<RadicalRead> r = read_radical(pool, id);
    // The index is not compared, so square and cube roots of one radicand are both collected.
    return r && r->radicand == radical.radicand;
  };
  return root_branch(pool, radical_nodes(pool, e, over_radicand, budget));
}

}  // namespace quorvane
