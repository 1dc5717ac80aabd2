// Z[vars] as an integral domain (core/algebra/ring.hpp) for the algorithms
// written over one: Bareiss elimination of symbolic matrices, resultants by
// subresultants. Every element is a MultiPoly over `vars`; divexact is only
// called where the algorithm proves the division exact, so an inexact one is
// a broken contract.
#pragma once

#include <vector>

#include "core/poly/multipoly.hpp"

namespace quorvane {

struct MultiPolyDomain {
  using Element = MultiPoly;
  std::vector<ExprId> vars;

  MultiPoly zero() const { return MultiPoly(vars); }
  MultiPoly one() const { return MultiPoly::constant(vars, 1); }
  static bool is_zero(const MultiPoly& a) { return a.is_zero(); }
  static MultiPoly add(const MultiPoly& a, const MultiPoly& b) { return MultiPoly::add(a, b); }
  static MultiPoly mul(const MultiPoly& a, const MultiPoly& b) { return MultiPoly::mul(a, b); }
  static MultiPoly sub(const MultiPoly& a, const MultiPoly& b) { return MultiPoly::sub(a, b); }
  static MultiPoly neg(const MultiPoly& a) { return MultiPoly::neg(a); }
  static MultiPoly divexact(const MultiPoly& a, const MultiPoly& b);
};

}  // namespace quorvane
