/*
 * Strips repeated factors by dividing a polynomial by its gcd with its derivative.
 */
#include "core/algebra/squarefree.hpp"

namespace quorvane {

FlintPoly squarefree_part(const FlintPoly& p) {
  if (p.degree() < 1) return p;
  FlintPoly g = FlintPoly::gcd(p, p.derivative());
  if (g.degree() < 1) return p;
  // For (x − 1)^2(x + 2), g is x − 1 and (x − 1)(x + 2) remains.
  return FlintPoly::div(p, g);
}

FlintPoly squarefree_primitive_part(const FlintPoly& p) { return squarefree_part(p).primitive_part(); }

bool is_squarefree(const FlintPoly& p) { return p.degree() < 1 || FlintPoly::gcd(p, p.derivative()).degree() < 1; }

}  // namespace quorvane
