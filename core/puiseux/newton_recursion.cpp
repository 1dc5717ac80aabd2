/*
 * Binds the generic branch walk to Q: at each edge the nonzero rational roots are followed, so an
 * edge such as y² − 2, which has none, contributes no branch.
 */
#include "core/puiseux/newton_recursion.hpp"

#include "core/algebra/rational_roots.hpp"

namespace quorvane {

QPoly rational_edge_polynomial(const PuiseuxPoly& f, const NewtonEdge& edge) {
  return dense_coefficients(edge_coefficients(RationalField{}, f, edge));
}

std::vector<PuiseuxBranch> newton_recursion(const PuiseuxPoly& f, const BigRat& remaining, uint32_t depth,
                                            Budget* budget) {
  auto edge_roots = [budget](const RationalField&, const PuiseuxPoly& g, const NewtonEdge& edge) {
    std::vector<BigRat> roots = rational_roots(rational_edge_polynomial(g, edge), budget);
    // newton_branches wants nonzero roots: following 0 would put a term with coefficient 0 on the
    // path.
    std::erase_if(roots, [](const BigRat& r) { return r.is_zero(); });
    return roots;
  };
  return newton_branches(RationalField{}, f, remaining, depth, kRationalBranchDepthLimit, edge_roots, budget);
}

}  // namespace quorvane
