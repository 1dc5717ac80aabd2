// Null spaces: a basis of {v : M·v = 0} as column matrices, without floating
// point. A singular 2×2 matrix gets the closed form [−q, p] from a nonzero
// row (p, q); otherwise the entries are read exactly over Q (numbers, sums,
// products, natural powers), else over a quadratic field Q(√d) when they hold
// one square root sqrt(d) of a rational non-square d (the Gaussian rationals
// for sqrt(−1), the field of a quadratic eigenvalue), else eliminated as
// simplified expressions. The first reading that applies decides.
//
// Contract: Basis vectors are listed by increasing free column, each with 1
// in its own free column and 0 in the other free ones; exact readings give
// Rational nodes (and a + b·sqrt(d) forms over Q(√d)). The readings are
// field arithmetic, so sqrt(d)·sqrt(d) is d. Over expressions a pivot is an
// entry whose simplified value the one zero test proves nonzero, passed
// over when it proves it zero; an entry it cannot decide ends the call with
// LinearAlgebraError::ZeroUndecided rather than a guessed basis. A power
// whose value would exceed the size caps is refused with LimitExceeded.
#pragma once

#include <vector>

#include "core/matrix/matrix.hpp"
#include "core/matrix/rational_grid.hpp"

namespace quorvane {

// The pool node sqrt(−1), the imaginary unit of the linear algebra.
ExprId imaginary_unit(ExprPool& pool);

// A basis of the null space of a rational grid of `cols` columns, by the
// elimination and basis rule of Matrix::nullspace over Q.
std::vector<std::vector<BigRat>> rational_nullspace(RationalGrid rows, size_t cols, Budget* budget = nullptr);

// The rank of m read as the null space reads it (Q, then Q(√d), then
// simplified expressions): cols − the number of null-space basis vectors.
size_t staged_rank(const Matrix& m, ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
