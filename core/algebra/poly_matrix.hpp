// PolyMatrix: a matrix of RatUniPoly, the value the normal forms over Q[x]
// work on (DenseMatrix, core/algebra/dense_matrix.hpp, holds its contract).
#pragma once

#include "core/algebra/dense_matrix.hpp"
#include "core/algebra/rat_uni_poly.hpp"

namespace quorvane {

inline bool entry_is_zero(const RatUniPoly& a) { return a.is_zero(); }
inline void entry_add_product(RatUniPoly& acc, const RatUniPoly& a, const RatUniPoly& b) {
  acc = RatUniPoly::add(acc, RatUniPoly::mul(a, b));
}

using PolyMatrix = DenseMatrix<RatUniPoly>;

// The Smith normal form with its transforms (smith_form_poly).
template <>
PolySmithForm PolyMatrix::smith_form(const PolyMatrix& m);

}  // namespace quorvane
