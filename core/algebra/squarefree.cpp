#include "core/algebra/squarefree.hpp"

namespace quorvane {

FlintPoly squarefree_part(const FlintPoly& p) {
  if (p.degree() < 1) return p;
  FlintPoly g = FlintPoly::gcd(p, p.derivative());
  if (g.degree() < 1) return p;
  return FlintPoly::div(p, g);
}

FlintPoly squarefree_primitive_part(const FlintPoly& p) { return squarefree_part(p).primitive_part(); }

}  // namespace quorvane
