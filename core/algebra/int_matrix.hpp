// IntMatrix: a matrix of arbitrary-precision integers (DenseMatrix,
// core/algebra/dense_matrix.hpp, holds its contract), and the drivers that
// hand one to the Hermite normal form (FLINT) and to the Smith normal form
// over Z.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/algebra/dense_matrix.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/flint/mat.hpp"

namespace quorvane {

inline bool entry_is_zero(const BigInt& a) { return a.is_zero(); }
inline void entry_add_product(BigInt& acc, const BigInt& a, const BigInt& b) { acc.add_mul(a, b); }

using IntMatrix = DenseMatrix<BigInt>;

// 64-bit rows, with the shape rule of from_rows.
template <>
IntMatrix IntMatrix::from_i64_rows(const std::vector<std::vector<int64_t>>& rows);
template <>
IntMatrix IntMatrix::identity(size_t n);
// The entries of a FLINT integer matrix, copied out.
template <>
IntMatrix IntMatrix::from_flint(const FlintMat& m);

// H = U·A in Hermite normal form (FLINT's fmpz_mat_hnf_transform), U
// unimodular. An empty shape gives H with no entries and U the identity.
struct IntHermiteForm {
  IntMatrix h;
  IntMatrix u;
};
IntHermiteForm hermite_form_integer(const IntMatrix& a);

// (S, U, V) = smith_form_integer of the rows: U·A·V = S. An empty shape gives
// S with no entries and U, V identities.
struct IntSmithForm {
  IntMatrix s;
  IntMatrix u;
  IntMatrix v;
};
IntSmithForm smith_form_integer_matrix(const IntMatrix& a, Budget* budget = nullptr);

}  // namespace quorvane
