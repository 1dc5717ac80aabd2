/*
 * Re-creates a node from a new child list through the pool's constructor for its kind, or hands
 * back the old id when the result would be the same. The child count is checked first and the
 * children are compared once; sums and products then also weigh their order, while the other kinds
 * go by the comparison alone.
 */
#include "core/kernel/rebuild.hpp"

#include <algorithm>
#include <vector>

#include "core/kernel/children.hpp"

namespace quorvane {

namespace {

// The caller must have matched the sizes already, since only the new list's length bounds the
// comparison.
bool same_children(const ChildList& old, std::span<const ExprId> children) {
  if (const ExprId* stored = old.stored_list()) return std::equal(children.begin(), children.end(), stored);
  for (size_t i = 0; i < children.size(); ++i) {
    if (old[i] != children[i]) return false;
  }
  return true;
}

std::vector<ExprId> to_vector(std::span<const ExprId> ids) { return std::vector<ExprId>(ids.begin(), ids.end()); }

}  // namespace

ExprId rebuild(ExprPool& pool, ExprId id, const ExprNode& n, std::span<const ExprId> children) {
  const ChildList old(n);
  if (children.size() != old.size()) contract_fail("rebuild: the child count differs from the node's");
  if (old.empty()) return id;
  const bool unchanged = same_children(old, children);
  switch (n.kind()) {
    case NodeKind::Add:
      if (unchanged && std::is_sorted(children.begin(), children.end())) return id;
      return pool.add(to_vector(children));
    case NodeKind::Mul:
      // A product that does not commute keeps its order, so unsorted factors alone are no reason
      // to build it again.
      if (unchanged && (std::is_sorted(children.begin(), children.end()) || !pool.is_commutative(id))) return id;
      return pool.mul(to_vector(children));
    default: break;
  }
  if (unchanged) return id;
  switch (n.kind()) {
    case NodeKind::Pow: return pool.pow(children[0], children[1]);
    case NodeKind::Func: return pool.func(n.as<FuncNode>().name, to_vector(children));
    case NodeKind::Piecewise: {
      std::vector<std::pair<ExprId, ExprId>> branches;
      branches.reserve(children.size() / 2);
      // Conditions and values alternate, with the default last: five children give the branches
      // (0, 1) and (2, 3), and child 4 is the default.
      for (size_t i = 0; i + 1 < children.size(); i += 2) branches.emplace_back(children[i], children[i + 1]);
      return pool.piecewise(std::move(branches), children.back());
    }
    case NodeKind::Predicate: return pool.predicate(n.as<PredicateNode>().kind, to_vector(children));
    case NodeKind::Forall: return pool.forall(children[0], children[1]);
    case NodeKind::Exists: return pool.exists(children[0], children[1]);
    case NodeKind::BigO: return pool.big_o(children[0]);
    case NodeKind::RootSum: return pool.root_sum(children[0], children[1], children[2]);
    default: break;
  }
  contract_fail("rebuild: not a composite node");
}

}  // namespace quorvane
